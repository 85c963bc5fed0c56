// The side panel's page: list modes, filters, the task list and its row actions, the reload with
// all its triggers, and the bookkeeping that keeps the native side from hiding the panel while a
// pop-up is open. Everything lives in memory; each page load starts from settings_get.
import {
  useCallback,
  useEffect,
  useMemo,
  useReducer,
  useLayoutEffect,
  useState,
  useRef,
  type CSSProperties,
  type MouseEvent as ReactMouseEvent,
} from "react";
import { BackendApi } from "../api/backend";
import { benchMark } from "../api/bridge";
import { errorText } from "../api/errorText";
import { EventNames, panelShouldReload } from "../api/events";
import type { ListMode, Task, ThemeName } from "../api/types";
import { useEvent } from "../api/useEvent";
import { ConfirmDialog } from "../components/ConfirmDialog";
import { draftsReducer, kNoDrafts } from "../components/drafts";
import { applyTheme } from "../look/theme";
import { SettingsScreen } from "../settings/SettingsScreen";
import { BatchAddDialog, useBatchAdd } from "./BatchAddDialog";
import { BulkBar } from "./BulkBar";
import { ChecklistPopup } from "./ChecklistPopup";
import { Composer, DropOverlay, panelDropHandlers, useComposer } from "./Composer";
import { EdgeResizer } from "./EdgeResizer";
import { FilterBar } from "./FilterBar";
import { ALL_GROUPS, displayedRows, emptyListText, kDefaultFontSize } from "./helpers";
import { usePanelSettings, usePopupHold, useReloadsAttribute, useSearchDelay, useTaskList, useToast } from "./hooks";
import { usePanelMenus } from "./menuState";
import { ErrorBanner, PanelFooter, PanelHeader, ToastView } from "./PanelParts";
import { PanelOpsContext, type ConfirmRequest, type PanelOps } from "./PanelOps";
import { RecentLinks, RecentSheet } from "./RecentSheet";
import { RowContextMenu } from "./RowContextMenu";
import { kNoSearch, kNoSelection, kToolbarClosed, searchReducer, selectionReducer, toolbarReducer } from "./state";
import { TaskList } from "./TaskList";
import { usePanelKeys, useCloseOnPress } from "./usePanelInput";
import { useRowActions } from "./useRowActions";
import "./menus.css";
import "./panel.css";

export function PanelApp() {
  const [view, setView] = useState<"list" | "settings">("list");
  const [errorBanner, setErrorBanner] = useState<string | null>(null);
  const showError = useCallback((e: unknown) => setErrorBanner(errorText(e)), []);
  const clearError = useCallback(() => setErrorBanner(null), []);
  const panel = usePanelSettings(showError);
  const { settings, setSettings, context, setContext } = panel;
  const [tagFilter, setTagFilter] = useState<string[]>([]);
  const [search, setSearch] = useReducer(searchReducer, kNoSearch);
  const [toolbar, setToolbar] = useReducer(toolbarReducer, kToolbarClosed);
  const { dropdown: openDropdown, tagPanel: tagPanelOpen } = toolbar;
  const [drafts, setDraft] = useReducer(draftsReducer, kNoDrafts);
  const [keptDone, setKeptDone] = useState<Task[]>([]);
  const [selection, select] = useReducer(selectionReducer, kNoSelection);
  const [viewport, setViewport] = useState({ top: 0, height: 640 });
  const [pinned, setPinned] = useState(false);
  const [slidOut, setSlidOut] = useState(true);
  const [confirmRequest, setConfirmRequest] = useState<ConfirmRequest | null>(null);
  const [lastGroupId, setLastGroupId] = useState<string | null>(null);
  const { toast, showToast, closeToast } = useToast();
  const composer = useComposer(context.groupFilter, lastGroupId);
  const batch = useBatchAdd();
  const menus = usePanelMenus();
  const listRef = useRef<HTMLDivElement>(null);

  const list = useTaskList(
    { modes: context.modes, groupFilter: context.groupFilter, search: search.query, tagIds: tagFilter },
    showError,
    clearError,
  );
  const { groups, tags, tasks, reload, reloadList, loaded } = list;
  const reloadsMark = useReloadsAttribute(list.reloads);
  // The first list on screen (rows, or the empty notice) ends the start-up that benchmarks time;
  // the first shown look tells that the page follows the panel.
  useEffect(() => {
    if (loaded) benchMark("first-row");
  }, [loaded]);
  useEffect(() => {
    if (!slidOut) benchMark("panel-shown");
  }, [slidOut]);
  const rows = useMemo(() => displayedRows(tasks, keptDone), [tasks, keptDone]);
  const rowIds = useMemo(() => rows.map((t) => t.id), [rows]);
  const row = useRowActions({ reload, setTasks: list.setTasks, setKeptDone, showToast, showError });
  const { openTask, toggleCompletion, togglePinned } = row;

  // A change of the filters starts from the top with nothing kept and nothing selected. The reload
  // is asked for before the browser paints, so its answers are on their way while the page's first
  // frame is drawn. At mount there is nothing to reset, and a dispatch there would render the whole
  // panel once more before the first list is asked for.
  const setChecklistTarget = menus.setChecklist;
  const filtersApplied = useRef(false);
  useLayoutEffect(() => {
    if (filtersApplied.current) {
      if (listRef.current) listRef.current.scrollTop = 0;
      setViewport((v) => (v.top === 0 ? v : { ...v, top: 0 }));
      setKeptDone((kept) => (kept.length === 0 ? kept : []));
      select({ type: "clear" });
      setChecklistTarget(null);
    }
    filtersApplied.current = true;
    void reloadList();
  }, [reloadList, setChecklistTarget]);

  useEffect(() => setContext({ type: "groups", groups }), [groups, context.groupFilter, setContext]);
  useSearchDelay(search.text, search.query, setSearch);

  useEffect(() => {
    const present = new Set([...tasks.map((t) => t.id), ...keptDone.map((t) => t.id)]);
    select({ type: "keep", present });
  }, [tasks, keptDone]);

  // The bulk menu belongs to the bulk bar, which goes away with the last selected row.
  const setBulkMenu = menus.setBulkMenu;
  const anySelected = rows.some((t) => selection.ids.has(t.id));
  useEffect(() => {
    if (!anySelected) setBulkMenu(null);
  }, [anySelected, setBulkMenu]);

  // ---- pop-ups ----

  const closeComposerDue = composer.closeDue;
  const closeMenuPopups = menus.closeAll;
  const closePopups = useCallback(() => {
    setToolbar({ type: "close" });
    closeComposerDue();
    closeMenuPopups();
  }, [closeComposerDue, closeMenuPopups]);

  // The toolbar dropdown, the row menu, the tag panel and the sheets: what the composer and the
  // batch dialog close when they open something of their own.
  const closeRowMenu = menus.closeRowMenu;
  const setSheet = menus.setSheet;
  const closeMenus = useCallback(() => {
    setToolbar({ type: "close" });
    closeRowMenu();
    setSheet(null);
  }, [closeRowMenu, setSheet]);

  // The bulk menu, like the expanded composer and the search field, does not hold the panel: the
  // panel parks with it open when the pointer leaves.
  const heldMenuOpen = menus.rowMenu !== null || menus.checklist !== null || menus.sheet !== null;
  const menuPopupOpen = heldMenuOpen || menus.bulkMenu !== null;
  usePopupHold([openDropdown, tagPanelOpen, confirmRequest !== null, batch.open, composer.dueOpen, heldMenuOpen]);

  // ---- rows ----

  const clearSelection = useCallback(() => select({ type: "clear" }), []);

  const onRowClick = (task: Task, e: ReactMouseEvent) => {
    const modifier = e.ctrlKey || e.metaKey ? "ctrl" : e.shiftKey ? "shift" : null;
    select({ type: "click", id: task.id, with: modifier, order: rowIds });
    if (modifier === null) openTask(task.id);
  };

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
    setToolbar({ type: "close" });
    closeBatch();
    collapseComposer();
    setView("settings");
  }, [closeBatch, collapseComposer]);

  useEvent<null>(EventNames.openSettings, openSettingsView);
  useEvent<null>(EventNames.panelShown, () => setSlidOut(false));
  useEvent<null>(EventNames.panelHide, () => setSlidOut(true));

  // ---- keyboard and pointer ----

  const openSearch = useCallback(() => {
    setToolbar({ type: "close" });
    setSearch({ type: "open" });
  }, []);

  usePanelKeys({
    listShown: view === "list",
    confirmOpen: confirmRequest !== null,
    searchOpen: search.open,
    popupOpen: openDropdown !== null || tagPanelOpen || menus.rowMenu !== null || menus.checklist !== null,
    batchOpen: batch.open,
    sheetOpen: menus.sheet !== null,
    bulkMenuOpen: menus.bulkMenu !== null,
    composerExpanded: composer.expanded,
    composerDueOpen: composer.dueOpen,
    hasSelection: selection.ids.size > 0,
    rows,
    openSearch,
    selectAll: (all) => select({ type: "all", rows: all }),
    escape: (step) => {
      switch (step) {
        case "batchOrSheet":
          closeBatch();
          setSheet(null);
          break;
        case "composerDue":
          closeComposerDue();
          break;
        case "search":
          setSearch({ type: "close" });
          break;
        case "bulkMenu":
          setBulkMenu(null);
          break;
        case "popups":
          setToolbar({ type: "close" });
          closeRowMenu();
          setChecklistTarget(null);
          collapseComposer();
          break;
        case "selection":
          select({ type: "clear" });
          break;
        case "hide":
          BackendApi.panelHide().catch(() => {});
          break;
      }
    },
  });
  useCloseOnPress(closePopups);

  // ---- header and list actions ----

  const chooseModes = (modes: ListMode[]) => setContext({ type: "modes", modes });

  const togglePin = () => {
    const next = !pinned;
    setPinned(next);
    // The button keeps its new state even when the native side refuses.
    BackendApi.panelPin(next).catch(showError);
  };

  const backup = () => {
    BackendApi.backup().then(() => showToast({ text: "Резервная копия создана" }), showError);
  };

  const emptyAction = () => {
    if (search.query) {
      setSearch({ type: "clear" });
      setTagFilter([]);
      setContext({ type: "groupFilter", groupFilter: [ALL_GROUPS] });
      setToolbar({ type: "closeTagPanel" });
    }
    document.querySelector<HTMLElement>(".composer-title")?.focus();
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
  const fontSize = typeof settings?.fontSize === "number" ? settings.fontSize : kDefaultFontSize;
  const toastView = toast ? <ToastView toast={toast} onClose={closeToast} /> : null;
  const banner = errorBanner !== null ? <ErrorBanner text={errorBanner} onClose={clearError} /> : null;

  if (view === "settings") {
    return (
      <PanelOpsContext.Provider value={ops}>
        <div className={shellClass} style={shellStyle} data-testid="panel-shell" ref={reloadsMark}>
          <div className="panel settings-panel" onClick={(e) => e.stopPropagation()}>
            {banner}
            {toastView}
            <SettingsScreen
              groups={groups}
              tags={tags}
              health={panel.health}
              onBack={() => setView("list")}
              onChanged={reload}
              onSettingsChanged={panel.applySettings}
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
        ref={reloadsMark}
        onClick={(e) => {
          if (e.target === e.currentTarget) setToolbar({ type: "closeDropdown" });
        }}
        {...panelDropHandlers(composer, (text) => {
          closeMenus();
          clearError();
          composer.fillFromText(text);
        })}
      >
        <div className="panel" onClick={(e) => e.stopPropagation()}>
          <PanelHeader
            counters={list.counters}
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
          <FilterBar
            groups={groups}
            addGroup={(group) => list.setGroups((gs) => (gs.some((g) => g.id === group.id) ? gs : [...gs, group]))}
            tags={tags}
            context={context}
            setContext={setContext}
            tagFilter={tagFilter}
            setTagFilter={setTagFilter}
            search={search}
            setSearch={setSearch}
            openSearch={openSearch}
            popups={toolbar}
            setPopups={setToolbar}
            drafts={drafts}
            setDraft={setDraft}
            setLastGroupId={setLastGroupId}
            reload={reload}
            showError={showError}
          />
          <Composer
            composer={composer}
            groups={groups}
            tags={tags}
            groupFilter={context.groupFilter}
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
              setSearch({ type: "empty" });
              setTagFilter([]);
            }}
          />
          {banner}
          <TaskList
            listRef={listRef}
            rows={rows}
            groups={groups}
            fontSize={fontSize}
            viewport={viewport}
            selection={selection.ids}
            completingId={row.completingId}
            onViewportHeight={onViewportHeight}
            onScroll={(top) => {
              setViewport((v) => (v.top === top ? v : { ...v, top }));
              closePopups();
            }}
            onEmptyClick={() => {
              if (selection.ids.size > 0) clearSelection();
            }}
            empty={loaded ? emptyListText(!!search.query, context.modes) : null}
            onEmptyAction={emptyAction}
            onRowClick={onRowClick}
            onToggleCompletion={(t) => void toggleCompletion(t)}
            onOpenTask={(t) => openTask(t.id)}
            onChecklist={menus.openChecklist}
            onTimeButton={menus.openTimeMenu}
            onRowMenu={menus.openRowMenu}
          />
          <BulkBar
            rows={rows}
            selectedIds={selection.ids}
            menus={menus}
            setKeptDone={setKeptDone}
            clearSelection={clearSelection}
            closeDropdown={() => setToolbar({ type: "closeDropdown" })}
          />
          <RecentLinks menus={menus} closeToolbar={() => setToolbar({ type: "close" })} />
          <PanelFooter health={panel.health} onBackup={backup} />
          <EdgeResizer
            width={settings?.width}
            edge={settings?.edge}
            onWidth={(width) => setSettings((s) => (s ? { ...s, width } : s))}
          />
          {composer.overlay ? <DropOverlay /> : null}
        </div>
        <RowContextMenu menus={menus} rows={rows} setKeptDone={setKeptDone} />
        <ChecklistPopup menus={menus} tasks={tasks} reloads={list.reloads} />
        <RecentSheet menus={menus} />
        {toastView}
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
