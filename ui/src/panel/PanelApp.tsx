// The side panel's page: list modes, filters, the task list and its row actions, the reload with
// all its triggers, and the bookkeeping that keeps the native side from hiding the panel while a
// pop-up is open. Everything lives in memory; each page load starts from settings_get.
import {
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type MouseEvent as ReactMouseEvent,
} from "react";
import { BackendApi, DirectCalls } from "../api/backend";
import { benchMark } from "../api/bridge";
import { EventNames, panelShouldReload } from "../api/events";
import type {
  Group,
  HealthReport,
  ListMode,
  Settings,
  Tag,
  Task,
  TaskCounters,
  ThemeName,
} from "../api/types";
import { useEvent } from "../api/useEvent";
import { ConfirmDialog } from "../components/ConfirmDialog";
import { pickDistinctColor } from "../look/colors";
import { applyFont } from "../look/font";
import { applyTheme } from "../look/theme";
import {
  ALL_GROUPS,
  broadcastTaskChange,
  ctrlSelect,
  displayedRows,
  emptyListText,
  escapeStep,
  fetchList,
  isShortcut,
  kDefaultFontSize,
  kDefaultMode,
  msUntilNextMidnight,
  NO_GROUP,
  pruneGroupFilter,
  pruneSelection,
  readGroupFilter,
  sameList,
  selectAllUnpinned,
  shiftSelect,
  storedModes,
  toggleGroupEntry,
  toggleMode,
  type Selection,
} from "./helpers";
import { ErrorBanner, PanelFooter, PanelHeader, ToastView, type Toast } from "./PanelParts";
import { BatchAddDialog, useBatchAdd } from "./BatchAddDialog";
import { Composer, DropOverlay, panelDropHandlers, useComposer } from "./Composer";
import { SettingsScreen } from "./SettingsView";
import { TaskList, type RowMenuKind } from "./TaskList";
import { PanelOpsContext, type PanelOps } from "./PanelOps";
import { BulkBar } from "./BulkBar";
import { ChecklistPopup } from "./ChecklistPopup";
import { EdgeResizer } from "./EdgeResizer";
import { checklistPlace, timeMenuPoint } from "./menuLogic";
import { RecentLinks, RecentSheet } from "./RecentSheet";
import { RowContextMenu } from "./RowContextMenu";
import { usePanelMenus } from "./menuState";
import "./menus.css";
import { TagPanel, Toolbar, type NewRecordRow, type ToolbarDropdown } from "./Toolbar";
import "./panel.css";

export interface ConfirmRequest {
  title: string;
  message: string;
  confirmLabel: string;
  action: () => void | Promise<void>;
}

const kToastMs = 6000;
const kCompletionMs = 500;
const kSearchDelayMs = 200;
const kReloadEveryMs = 60_000;
const kNoSelection: Selection = { ids: new Set(), anchor: null };
const kEmptyRow: NewRecordRow = { name: "", color: null };

// Presses inside these elements belong to the pop-ups themselves and close nothing.
const kPopupAreas =
  ".dropdown, .context-menu, .bulk-bar, .bulk-menu, .checklist-popup, .row-checklist, .tag-panel, " +
  ".recent-sheet, .select, .tag-button, .recent-link, .batch-backdrop, .confirm-backdrop, .composer-due";
// While one of these is shown, a press on a row only closes it.
const kShownPopups = ".dropdown, .context-menu, .tag-panel, .recent-sheet";

function errorText(e: unknown): string {
  return typeof e === "string" ? e : String(e);
}

function isEditable(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return !!target.closest("input, textarea, select, [contenteditable='true'], [contenteditable='']");
}

export function PanelApp() {
  const [view, setView] = useState<"list" | "settings">("list");
  const [settings, setSettings] = useState<Settings | null>(null);
  const [settingsArrived, setSettingsArrived] = useState(false);
  const [health, setHealth] = useState<HealthReport | null>(null);
  const [groups, setGroups] = useState<Group[]>([]);
  const [tags, setTags] = useState<Tag[]>([]);
  const [counters, setCounters] = useState<TaskCounters>({ active: 0, today: 0 });
  const [tasks, setTasks] = useState<Task[]>([]);
  const [keptDone, setKeptDone] = useState<Task[]>([]);
  const [completingId, setCompletingId] = useState<string | null>(null);
  const [listModes, setListModes] = useState<ListMode[]>([kDefaultMode]);
  const [groupFilter, setGroupFilter] = useState<string[]>([ALL_GROUPS]);
  const [tagFilter, setTagFilter] = useState<string[]>([]);
  const [searchText, setSearchText] = useState("");
  const [searchQuery, setSearchQuery] = useState("");
  const [searchOpen, setSearchOpen] = useState(false);
  const [searchFocus, setSearchFocus] = useState(0);
  const [tagPanelOpen, setTagPanelOpen] = useState(false);
  const [openDropdown, setOpenDropdown] = useState<ToolbarDropdown | null>(null);
  const [pinned, setPinned] = useState(false);
  const [slidOut, setSlidOut] = useState(true);
  const [selection, setSelection] = useState<Selection>(kNoSelection);
  const [viewport, setViewport] = useState({ top: 0, height: 640 });
  const [reloadCount, setReloadCount] = useState(0);
  const [toast, setToast] = useState<Toast | null>(null);
  const [errorBanner, setErrorBanner] = useState<string | null>(null);
  const [confirmRequest, setConfirmRequest] = useState<ConfirmRequest | null>(null);
  const [lastGroupId, setLastGroupId] = useState<string | null>(null);
  const [newGroup, setNewGroup] = useState<NewRecordRow>(kEmptyRow);
  const [newTag, setNewTag] = useState<NewRecordRow>(kEmptyRow);
  const composer = useComposer(groupFilter, lastGroupId);
  const batch = useBatchAdd();
  const menus = usePanelMenus();

  const listRef = useRef<HTMLDivElement>(null);
  const generation = useRef(0);
  const mounted = useRef(true);
  const timers = useRef(new Set<number>());

  const showError = useCallback((e: unknown) => setErrorBanner(errorText(e)), []);

  // A timer that the page's unmount clears, and that nothing else cancels.
  const later = useCallback((ms: number, fn: () => void) => {
    const id = window.setTimeout(() => {
      timers.current.delete(id);
      fn();
    }, ms);
    timers.current.add(id);
  }, []);

  useEffect(() => {
    mounted.current = true;
    const pending = timers.current;
    return () => {
      mounted.current = false;
      for (const id of pending) window.clearTimeout(id);
      pending.clear();
    };
  }, []);

  // ---- reload ----

  const reloadList = useCallback(async (): Promise<Task[] | undefined> => {
    const mine = ++generation.current;
    try {
      const data = await fetchList(BackendApi, {
        modes: listModes,
        groupFilter,
        search: searchQuery,
        tagIds: tagFilter,
      });
      if (mine !== generation.current || !mounted.current) return undefined;
      setGroups(data.groups);
      setTags(data.tags);
      setCounters(data.counters);
      setTasks(data.tasks);
      setReloadCount((n) => n + 1);
      setErrorBanner(null);
      BackendApi.trayRefresh().catch(() => {});
      return data.tasks;
    } catch (e) {
      if (mine === generation.current && mounted.current) showError(e);
      return undefined;
    }
  }, [listModes, groupFilter, searchQuery, tagFilter, showError]);

  // The first list on screen (rows, or the empty notice) ends the start-up that benchmarks time;
  // the first shown look tells that the page follows the panel.
  useEffect(() => {
    if (reloadCount > 0) benchMark("first-row");
  }, [reloadCount]);
  useEffect(() => {
    if (!slidOut) benchMark("panel-shown");
  }, [slidOut]);

  // Timers and event handlers always reload with the filters in force when they fire.
  const setChecklistTarget = menus.setChecklist;
  const reloadRef = useRef(reloadList);
  reloadRef.current = reloadList;
  const reload = useCallback(() => reloadRef.current(), []);

  // A change of the filters starts from the top with nothing kept and nothing selected.
  useEffect(() => {
    if (listRef.current) listRef.current.scrollTop = 0;
    setViewport((v) => (v.top === 0 ? v : { ...v, top: 0 }));
    setKeptDone([]);
    setSelection(kNoSelection);
    setChecklistTarget(null);
    void reloadList();
  }, [reloadList, setChecklistTarget]);

  useEffect(() => {
    const interval = window.setInterval(() => void reload(), kReloadEveryMs);
    const onFocus = () => void reload();
    window.addEventListener("focus", onFocus);
    // Crossing midnight moves every "today" label and overdue mark.
    let midnight = 0;
    const arm = () => {
      midnight = window.setTimeout(() => {
        void reload();
        arm();
      }, msUntilNextMidnight());
    };
    arm();
    return () => {
      window.clearInterval(interval);
      window.clearTimeout(midnight);
      window.removeEventListener("focus", onFocus);
    };
  }, [reload]);

  // ---- settings and list context ----

  const applySettings = useCallback((s: Settings) => {
    setSettings(s);
    applyTheme(s.theme);
    applyFont(s);
  }, []);

  useEffect(() => {
    let live = true;
    BackendApi.settings().then(
      (s) => {
        if (!live) return;
        applySettings(s);
        const filter = readGroupFilter(s.lastGroupFilter);
        setGroupFilter((old) => (sameList(old, filter) ? old : filter));
        const modes = storedModes(s.modes, s.mode);
        setListModes((old) => (sameList(old, modes) ? old : modes));
        setSettingsArrived(true);
      },
      (e) => live && showError(e),
    );
    DirectCalls.health().then(
      (h) => live && setHealth(h),
      (e) => console.error(e),
    );
    return () => {
      live = false;
    };
  }, [applySettings, showError]);

  // Nothing is sent before the stored context has arrived, so the defaults never overwrite it.
  const contextKey = JSON.stringify([groupFilter, listModes]);
  useEffect(() => {
    if (!settingsArrived) return;
    const [filter, modes] = JSON.parse(contextKey) as [string[], string[]];
    BackendApi.setContext(filter, modes).catch(showError);
  }, [settingsArrived, contextKey, showError]);

  // A filter naming groups that are gone is cut back once the groups are known.
  useEffect(() => {
    const next = pruneGroupFilter(groupFilter, groups);
    if (next) setGroupFilter(next);
  }, [groups, groupFilter]);

  // ---- search ----

  useEffect(() => {
    if (searchText === searchQuery) return;
    const id = window.setTimeout(() => setSearchQuery(searchText), kSearchDelayMs);
    return () => window.clearTimeout(id);
  }, [searchText, searchQuery]);

  // ---- pop-ups ----

  const closeComposerDue = composer.closeDue;
  const closeMenuPopups = menus.closeAll;
  const closePopups = useCallback(() => {
    setOpenDropdown(null);
    setTagPanelOpen(false);
    closeComposerDue();
    closeMenuPopups();
  }, [closeComposerDue, closeMenuPopups]);

  // The toolbar dropdown, the row menu, the tag panel and the sheets: what the composer and the
  // batch dialog close when they open something of their own.
  const closeRowMenu = menus.closeRowMenu;
  const setSheet = menus.setSheet;
  const setChecklist = menus.setChecklist;
  const closeMenus = useCallback(() => {
    setOpenDropdown(null);
    setTagPanelOpen(false);
    closeRowMenu();
    setSheet(null);
  }, [closeRowMenu, setSheet]);

  // The bulk menu, like the expanded composer and the search field, does not hold the panel: the
  // panel parks with it open when the pointer leaves.
  const heldMenuOpen = menus.rowMenu !== null || menus.checklist !== null || menus.sheet !== null;
  const menuPopupOpen = heldMenuOpen || menus.bulkMenu !== null;
  const popupOpen =
    openDropdown !== null ||
    tagPanelOpen ||
    confirmRequest !== null ||
    batch.open ||
    composer.dueOpen ||
    heldMenuOpen;
  const popupKey = JSON.stringify([
    openDropdown,
    tagPanelOpen,
    confirmRequest !== null,
    batch.open,
    composer.dueOpen,
    heldMenuOpen,
  ]);
  useEffect(() => {
    // Sent at mount too: a page reloaded while a pop-up was open must not leave the hold behind.
    BackendApi.panelPopup(popupOpen).catch(() => {});
  }, [popupKey, popupOpen]);

  // ---- toast ----

  const showToast = useCallback((t: Toast) => setToast(t), []);
  useEffect(() => {
    if (!toast) return;
    const id = window.setTimeout(() => setToast(null), kToastMs);
    return () => window.clearTimeout(id);
  }, [toast]);

  // ---- rows ----

  const rows = useMemo(() => displayedRows(tasks, keptDone), [tasks, keptDone]);
  const rowIds = useMemo(() => rows.map((t) => t.id), [rows]);

  useEffect(() => {
    const present = new Set([...tasks.map((t) => t.id), ...keptDone.map((t) => t.id)]);
    setSelection((sel) => pruneSelection(sel, present) ?? sel);
  }, [tasks, keptDone]);

  const clearSelection = useCallback(() => {
    setSelection((sel) => (sel.ids.size === 0 && sel.anchor === null ? sel : kNoSelection));
  }, []);

  // The bulk menu belongs to the bulk bar, which goes away with the last selected row.
  const setBulkMenu = menus.setBulkMenu;
  const anySelected = rows.some((t) => selection.ids.has(t.id));
  useEffect(() => {
    if (!anySelected) setBulkMenu(null);
  }, [anySelected, setBulkMenu]);

  const openTask = useCallback(
    (id: string) => {
      DirectCalls.taskWindowOpen(id).catch(showError);
    },
    [showError],
  );

  const toggleCompletion = useCallback(
    async (task: Task) => {
      const next = task.status === "done" ? "active" : "done";
      try {
        await BackendApi.setStatus(task.id, next);
        await broadcastTaskChange(task.id);
      } catch (e) {
        showError(e);
        return;
      }
      if (next === "active") {
        setKeptDone((k) => k.filter((t) => t.id !== task.id));
        await reload();
        return;
      }
      const copy: Task = { ...task, status: "done", completedAt: new Date().toISOString() };
      setCompletingId(task.id);
      later(kCompletionMs, () => {
        setCompletingId((c) => (c === copy.id ? null : c));
        setKeptDone((k) => (k.some((t) => t.id === copy.id) ? k : [...k, copy]));
        setTasks((ts) => ts.filter((t) => t.id !== copy.id));
        void reload();
        showToast({
          text: "Выполнено",
          actionLabel: "Вернуть",
          action: async () => {
            setKeptDone((k) => k.filter((t) => t.id !== copy.id));
            try {
              await BackendApi.setStatus(copy.id, "active");
              await broadcastTaskChange(copy.id);
              await reload();
            } catch (e) {
              showError(e);
            }
          },
        });
      });
    },
    [later, reload, showError, showToast],
  );

  const togglePinned = useCallback(
    async (task: Task) => {
      try {
        await BackendApi.setPinned(task.id, !task.pinned);
        await reload();
        await broadcastTaskChange(task.id);
      } catch (e) {
        showError(e);
      }
    },
    [reload, showError],
  );

  const onRowClick = (task: Task, e: ReactMouseEvent) => {
    if (e.ctrlKey || e.metaKey) setSelection((sel) => ctrlSelect(sel, task.id, rowIds));
    else if (e.shiftKey) setSelection((sel) => shiftSelect(sel, task.id, rowIds));
    else {
      setSelection((sel) => ({ ids: sel.ids, anchor: task.id }));
      openTask(task.id);
    }
  };

  // The row's checklist pill toggles its pop-up; the time button and the row's context menus open
  // the row menu.
  const setRowMenu = menus.setRowMenu;
  const setDatePicker = menus.setDatePicker;
  const setChecklistItems = menus.setChecklistItems;
  const onChecklist = useCallback(
    (task: Task, target: HTMLElement) => {
      const place = checklistPlace(target.getBoundingClientRect(), window.innerWidth, window.innerHeight);
      setRowMenu(null);
      setChecklistItems([]);
      setChecklistTarget((c) => (c?.taskId === task.id ? null : { taskId: task.id, ...place }));
    },
    [setRowMenu, setChecklistItems, setChecklistTarget],
  );
  const onTimeButton = useCallback(
    (task: Task, target: HTMLElement) => {
      const point = timeMenuPoint(target.getBoundingClientRect(), window.innerWidth, window.innerHeight);
      setDatePicker(false);
      setRowMenu({ taskId: task.id, kind: "time", ...point });
    },
    [setRowMenu, setDatePicker],
  );
  const onRowMenu = useCallback(
    (task: Task, kind: RowMenuKind, x: number, y: number) => {
      setDatePicker(false);
      setChecklistTarget(null);
      setRowMenu({ taskId: task.id, kind, x, y });
    },
    [setRowMenu, setDatePicker, setChecklistTarget],
  );

  // ---- events ----

  useEvent<unknown>(EventNames.taskChanged, (payload) => {
    if (panelShouldReload(payload)) void reload();
  });

  useEvent<string>(EventNames.taskDeleted, (id) => {
    setKeptDone((k) => k.filter((t) => t.id !== id));
    showToast({
      text: "Задача удалена",
      actionLabel: "Вернуть",
      action: async () => {
        try {
          await BackendApi.restoreDeleted(id);
          await reload();
        } catch (e) {
          showError(e);
        }
      },
    });
  });

  const closeBatch = batch.close;
  const collapseComposer = composer.collapse;
  const openSettingsView = useCallback(() => {
    setOpenDropdown(null);
    setTagPanelOpen(false);
    closeBatch();
    collapseComposer();
    setView("settings");
  }, [closeBatch, collapseComposer]);

  useEvent<null>(EventNames.openSettings, openSettingsView);
  useEvent<null>(EventNames.panelShown, () => setSlidOut(false));
  useEvent<null>(EventNames.panelHide, () => setSlidOut(true));

  // ---- keyboard and pointer ----

  const openSearch = useCallback(() => {
    setOpenDropdown(null);
    setTagPanelOpen(false);
    setSearchOpen(true);
    setSearchFocus((n) => n + 1);
  }, []);

  const keyState = {
    view,
    confirmOpen: confirmRequest !== null,
    searchOpen,
    popupOpen: openDropdown !== null || tagPanelOpen || menus.rowMenu !== null || menus.checklist !== null,
    batchOpen: batch.open,
    sheetOpen: menus.sheet !== null,
    bulkMenuOpen: menus.bulkMenu !== null,
    composerExpanded: composer.expanded,
    composerDueOpen: composer.dueOpen,
    hasSelection: selection.ids.size > 0,
    rows,
  };
  const keyStateRef = useRef(keyState);
  keyStateRef.current = keyState;

  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      const s = keyStateRef.current;
      if (isShortcut(e, "f")) {
        e.preventDefault();
        openSearch();
        return;
      }
      if (isShortcut(e, "a")) {
        if (s.view !== "list" || isEditable(e.target) || isEditable(document.activeElement)) return;
        if (s.confirmOpen || s.popupOpen || s.batchOpen) return;
        e.preventDefault();
        setSelection(selectAllUnpinned(s.rows));
        return;
      }
      if (e.key !== "Escape") return;
      const step = escapeStep({
        confirmOpen: s.confirmOpen,
        batchOrSheetOpen: s.batchOpen || s.sheetOpen,
        composerDueOpen: s.composerDueOpen,
        searchOpen: s.searchOpen,
        bulkMenuOpen: s.bulkMenuOpen,
        popupOpen: s.popupOpen || s.composerExpanded,
        hasSelection: s.hasSelection,
      });
      switch (step) {
        case "dialog":
          return;
        case "batchOrSheet":
          closeBatch();
          setSheet(null);
          break;
        case "composerDue":
          closeComposerDue();
          break;
        case "search":
          setSearchOpen(false);
          break;
        case "bulkMenu":
          setBulkMenu(null);
          break;
        case "popups":
          setOpenDropdown(null);
          setTagPanelOpen(false);
          closeRowMenu();
          setChecklist(null);
          collapseComposer();
          break;
        case "selection":
          setSelection(kNoSelection);
          break;
        case "hide":
          BackendApi.panelHide().catch(() => {});
          break;
        default:
          break;
      }
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [openSearch, closeBatch, closeComposerDue, collapseComposer, setSheet, setBulkMenu, closeRowMenu, setChecklist]);

  useEffect(() => {
    // A press that only closes a pop-up must not also open the row under it.
    let swallowClick = false;
    const onPress = (e: MouseEvent) => {
      swallowClick = false;
      const target = e.target instanceof Element ? e.target : null;
      if (target?.closest(kPopupAreas)) return;
      const onRow = !!target?.closest(".task-row");
      if (e.button === 2) {
        // On a row the row's menu opens next; elsewhere the press only closes.
        if (!onRow) {
          e.preventDefault();
          closePopups();
        }
        return;
      }
      const shown = !!document.querySelector(kShownPopups);
      closePopups();
      if (shown && onRow) {
        e.preventDefault();
        e.stopPropagation();
        swallowClick = true;
      }
    };
    const onClick = (e: MouseEvent) => {
      if (!swallowClick) return;
      swallowClick = false;
      e.preventDefault();
      e.stopPropagation();
    };
    const onBlur = () => closePopups();
    window.addEventListener("mousedown", onPress, true);
    window.addEventListener("click", onClick, true);
    window.addEventListener("blur", onBlur);
    return () => {
      window.removeEventListener("mousedown", onPress, true);
      window.removeEventListener("click", onClick, true);
      window.removeEventListener("blur", onBlur);
    };
  }, [closePopups]);

  // ---- toolbar actions ----

  const proposedColor = useMemo(
    () => pickDistinctColor([...groups.map((g) => g.color), ...tags.map((t) => t.color)]),
    [groups, tags],
  );

  const setFilter = (next: string[]) => setGroupFilter((old) => (sameList(old, next) ? old : next));

  const chooseGroupAlone = (entry: string) => {
    setFilter(entry === ALL_GROUPS ? [ALL_GROUPS] : [entry]);
    if (entry !== ALL_GROUPS && entry !== NO_GROUP) setLastGroupId(entry);
    setOpenDropdown(null);
  };

  const createGroup = async () => {
    const name = newGroup.name.trim();
    if (!name) return;
    try {
      const group = await BackendApi.createGroup(name, newGroup.color ?? proposedColor);
      // The new group joins the local list in the same update as the filter that names it, or the
      // filter would be cut back to all groups before the reload brings the group in.
      setGroups((gs) => (gs.some((g) => g.id === group.id) ? gs : [...gs, group]));
      setFilter([group.id]);
      setLastGroupId(group.id);
      setNewGroup(kEmptyRow);
      setOpenDropdown(null);
      await reload();
    } catch (e) {
      showError(e);
    }
  };

  const createTag = async () => {
    const name = newTag.name.trim();
    if (!name) return;
    try {
      const tag = await BackendApi.createTag(name, newTag.color ?? proposedColor);
      setNewTag(kEmptyRow);
      setTagFilter((f) => (f.includes(tag.id) ? f : [...f, tag.id]));
      await reload();
    } catch (e) {
      showError(e);
    }
  };

  const chooseModes = (modes: ListMode[]) => setListModes((old) => (sameList(old, modes) ? old : modes));

  const togglePin = () => {
    const next = !pinned;
    setPinned(next);
    // The button keeps its new state even when the native side refuses.
    BackendApi.panelPin(next).catch(showError);
  };

  const backup = () => {
    BackendApi.backup().then(() => showToast({ text: "Резервная копия создана" }), showError);
  };

  const focusComposer = () => {
    document.querySelector<HTMLElement>(".composer-title")?.focus();
  };

  const emptyAction = () => {
    if (searchQuery) {
      setSearchText("");
      setSearchQuery("");
      setSearchOpen(false);
      setTagFilter([]);
      setFilter([ALL_GROUPS]);
      setTagPanelOpen(false);
    }
    focusComposer();
  };

  const onViewportHeight = useCallback(
    (height: number) => setViewport((v) => (v.height === height ? v : { ...v, height })),
    [],
  );

  const ops = useMemo<PanelOps>(
    () => ({
      reloadList: reload,
      openTask,
      toggleCompletion,
      togglePinned,
      closePopups,
      showToast,
      showError,
      requestConfirm: setConfirmRequest,
      lastGroupId,
      setLastGroupId,
    }),
    [reload, openTask, toggleCompletion, togglePinned, closePopups, showToast, showError, lastGroupId],
  );

  // ---- drawing ----

  const edge = settings?.edge === "left" ? "left" : "right";
  const shellClass = `panel-shell edge-${edge}${slidOut ? " slide-out" : ""}`;
  const shellStyle: CSSProperties = {
    transform: slidOut ? `translateX(${edge === "left" ? -16 : 16}px)` : "translateX(0)",
  };
  const onFrameClick = (e: ReactMouseEvent<HTMLDivElement>) => {
    if (e.target === e.currentTarget) setOpenDropdown(null);
  };
  const fontSize = typeof settings?.fontSize === "number" ? settings.fontSize : kDefaultFontSize;

  const overlays = (
    <>
      {errorBanner !== null && view === "settings" ? (
        <ErrorBanner text={errorBanner} onClose={() => setErrorBanner(null)} />
      ) : null}
      {toast ? <ToastView toast={toast} onClose={() => setToast(null)} /> : null}
    </>
  );

  if (view === "settings") {
    return (
      <PanelOpsContext.Provider value={ops}>
      <div className={shellClass} style={shellStyle} data-testid="panel-shell" data-reloads={reloadCount}>
        <div className="panel settings-panel" onClick={(e) => e.stopPropagation()}>
          {overlays}
          <SettingsScreen
            groups={groups}
            tags={tags}
            health={health}
            onBack={() => setView("list")}
            onChanged={reload}
            onSettingsChanged={applySettings}
            notify={(text) => showToast({ text })}
            reportError={(text) => setErrorBanner(text)}
            onTheme={(theme: ThemeName) => {
              setSettings((s) => (s ? { ...s, theme } : s));
              applyTheme(theme);
            }}
          />
        </div>
      </div>
      </PanelOpsContext.Provider>
    );
  }

  return (
    <PanelOpsContext.Provider value={ops}>
    <div
      className={shellClass}
      style={shellStyle}
      data-testid="panel-shell"
      data-reloads={reloadCount}
      onClick={onFrameClick}
      {...panelDropHandlers(composer, (text) => {
        closeMenus();
        setErrorBanner(null);
        composer.fillFromText(text);
      })}
    >
      <div className="panel" onClick={(e) => e.stopPropagation()}>
        <PanelHeader
          counters={counters}
          pinned={pinned}
          onAllActive={() => chooseModes(["allActive"])}
          onToday={() => chooseModes(["todayAndEarlier"])}
          onBatchAdd={() => {
            closeMenus();
            batch.openWith("", lastGroupId);
          }}
          onPin={togglePin}
          onSettings={openSettingsView}
        />
        <Toolbar
          groups={groups}
          groupFilter={groupFilter}
          listModes={listModes}
          tagFilterCount={tagFilter.length}
          searchText={searchText}
          searchQuery={searchQuery}
          searchOpen={searchOpen}
          searchFocus={searchFocus}
          openDropdown={openDropdown}
          newGroup={newGroup}
          proposedColor={proposedColor}
          onSearchOpen={openSearch}
          onSearchText={setSearchText}
          onSearchClear={() => {
            setSearchText("");
            setSearchQuery("");
            setSearchOpen(false);
          }}
          onSearchBlur={() => {
            if (searchText === "") setSearchOpen(false);
          }}
          onTagButton={() => {
            setOpenDropdown(null);
            setTagPanelOpen((o) => !o);
          }}
          onDropdownButton={(which) => {
            setTagPanelOpen(false);
            setOpenDropdown((d) => (d === which ? null : which));
          }}
          onGroupToggle={(entry) => setFilter(toggleGroupEntry(groupFilter, entry))}
          onGroupAlone={chooseGroupAlone}
          onModeToggle={(mode) => chooseModes(toggleMode(listModes, mode))}
          onModeAlone={(mode) => {
            chooseModes([mode]);
            setOpenDropdown(null);
          }}
          onNewGroup={setNewGroup}
          onCreateGroup={() => void createGroup()}
        />
        {tagPanelOpen ? (
          <TagPanel
            tags={tags}
            tagFilter={tagFilter}
            newTag={newTag}
            proposedColor={proposedColor}
            onToggle={(id) => setTagFilter((f) => (f.includes(id) ? f.filter((x) => x !== id) : [...f, id]))}
            onNewTag={setNewTag}
            onCreateTag={() => void createTag()}
          />
        ) : null}
        <Composer
          composer={composer}
          groups={groups}
          tags={tags}
          groupFilter={groupFilter}
          lastGroupId={lastGroupId}
          setLastGroupId={setLastGroupId}
          typingBlocked={
            confirmRequest !== null || batch.open || openDropdown !== null || tagPanelOpen || menuPopupOpen
          }
          reloadList={reload}
          showToast={showToast}
          showError={showError}
          closeMenus={closeMenus}
          showAllActive={(clearFilters) => {
            chooseModes(["allActive"]);
            if (!clearFilters) return;
            setSearchText("");
            setSearchQuery("");
            setTagFilter([]);
          }}
        />
        {errorBanner !== null ? <ErrorBanner text={errorBanner} onClose={() => setErrorBanner(null)} /> : null}
        <TaskList
          listRef={listRef}
          rows={rows}
          groups={groups}
          fontSize={fontSize}
          viewport={viewport}
          selection={selection.ids}
          completingId={completingId}
          onViewportHeight={onViewportHeight}
          onScroll={(top) => {
            setViewport((v) => (v.top === top ? v : { ...v, top }));
            closePopups();
          }}
          onEmptyClick={() => {
            if (selection.ids.size > 0) clearSelection();
          }}
          empty={reloadCount > 0 ? emptyListText(!!searchQuery, listModes) : null}
          onEmptyAction={emptyAction}
          onRowClick={onRowClick}
          onToggleCompletion={(t) => void toggleCompletion(t)}
          onOpenTask={(t) => openTask(t.id)}
          onChecklist={onChecklist}
          onTimeButton={onTimeButton}
          onRowMenu={onRowMenu}
        />
        <BulkBar
          rows={rows}
          selectedIds={selection.ids}
          menus={menus}
          setKeptDone={setKeptDone}
          clearSelection={clearSelection}
          closeDropdown={() => setOpenDropdown(null)}
        />
        <RecentLinks
          menus={menus}
          closeToolbar={() => {
            setOpenDropdown(null);
            setTagPanelOpen(false);
          }}
        />
        <PanelFooter health={health} onBackup={backup} />
        <EdgeResizer
          width={settings?.width}
          edge={settings?.edge}
          onWidth={(width) => setSettings((s) => (s ? { ...s, width } : s))}
        />
        {composer.overlay ? <DropOverlay /> : null}
      </div>
      <RowContextMenu menus={menus} rows={rows} setKeptDone={setKeptDone} />
      <ChecklistPopup menus={menus} tasks={tasks} reloadCount={reloadCount} />
      <RecentSheet menus={menus} />
      {toast ? <ToastView toast={toast} onClose={() => setToast(null)} /> : null}
      <BatchAddDialog
        batch={batch}
        groups={groups}
        lastGroupId={lastGroupId}
        reloadList={reload}
        showToast={showToast}
        showError={showError}
      />
      <ConfirmDialog
        open={confirmRequest !== null}
        title={confirmRequest?.title ?? ""}
        message={confirmRequest?.message}
        confirmLabel={confirmRequest?.confirmLabel}
        onCancel={() => setConfirmRequest(null)}
        onConfirm={() => {
          const request = confirmRequest;
          setConfirmRequest(null);
          void request?.action();
        }}
      />
    </div>
    </PanelOpsContext.Provider>
  );
}
