// The task card: header (also the window's title bar), title, meta row, tags, tabs and footer, with
// autosave, the change runner every other edit goes through, reloads and the page half of the close
// protocol.
import {
  CalendarDays,
  ChevronDown,
  CircleCheck,
  CircleDashed,
  Clock3,
  Ellipsis,
  Maximize2,
  Minus,
  Repeat,
} from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import { BackendApi, DirectCalls } from "../api/backend";
import { emit } from "../api/bridge";
import { broadcastTaskChange, cardShouldReload, cardSourceId, EventNames } from "../api/events";
import type { Group, Tag, Task } from "../api/types";
import { useEvent } from "../api/useEvent";
import { ConfirmDialog } from "../components/ConfirmDialog";
import { dateKeyInDays } from "../look/dates";
import { DuePresets } from "../look/presets";
import { ContentEditor } from "../editor/ContentEditor";
import { isTabKey } from "../keys";
import { restoreMediaSrc } from "../editor/mediaUrls";
import { PriorityStyles, priorityStyle } from "../look/tables";
import { formatHours, formatMinutes, parseHours } from "../look/time";
import {
  ChecklistTab,
  CommentsTab,
  HistoryTab,
  kInitialChecklist,
  kInitialComments,
  kInitialTime,
  kNoDetails,
  RepeatTab,
  TimeTab,
  type CardDetails,
  type TabContext,
} from "./CardTabs";
import {
  activeTab,
  CardTabIds,
  cycleTab,
  errorText,
  formatDateKey,
  isCardTab,
  keepTypedTitle,
  kInitialRepeat,
  nowDateTimeInput,
  repeatFromRecurrence,
  saveLabel,
  tabLabel,
  titleChanged,
  toDateTimeInput,
  toIsoTimestamp,
  type CardTabId,
  type SaveState,
} from "./cardLogic";
import { updateWindowIcon } from "./windowIcon";

const kAutosaveDelayMs = 400;
// WebKitGTK hands the page one key at a time and queues the rest, but the window manager's close
// request reaches the page at once; typed just before it, the last keys are still queued (2026-12,
// WebKitGTK 2.4x: "abcdef" then Alt+F4 stored "ab"). That close waits until no key has come for
// this long, so it saves every character.
const kKeysQuietMs = 100;

export interface TaskCardProps {
  taskId: string;
  dataDir: string;
  groups: Group[];
  tags: Tag[];
}

/** A value kept both as state (for rendering) and in a ref (for the async flows that read it). */
function useLive<T>(initial: T): [T, (v: T) => void, { current: T }] {
  const [value, setValue] = useState(initial);
  const ref = useRef(initial);
  const set = useCallback((v: T) => {
    ref.current = v;
    setValue(v);
  }, []);
  return [value, set, ref];
}

export function TaskCard({ taskId, dataDir, groups, tags }: TaskCardProps) {
  const [task, setTask, taskRef] = useLive<Task | null>(null);
  const [titleText, setTitleText, titleRef] = useLive("");
  const [contentHtml, setContentHtml, contentRef] = useLive("");
  const [, setContentText, contentTextRef] = useLive("");
  const [savedTitle, setSavedTitle, savedTitleRef] = useLive("");
  const [savedContent, setSavedContent, savedContentRef] = useLive("");
  const [chosenTab, setChosenTab] = useState<CardTabId | null>(null);
  const [details, setDetails, detailsRef] = useLive<CardDetails>(kNoDetails);
  const [error, setError] = useState<string | null>(null);
  const [saveState, setSaveState, saveStateRef] = useLive<SaveState>("saved");
  const [, setAutosave, autosaveRef] = useLive<boolean | null>(null);
  const [loaded, setLoaded] = useState(false);
  const [createdInput, setCreatedInput] = useState("");
  const [taskMenu, setTaskMenu] = useState(false);
  const [priorityMenu, setPriorityMenu] = useState(false);
  const [dueMenu, setDueMenu] = useState(false);
  const [dueInput, setDueInput] = useState(false);
  const [closeDialog, setCloseDialog] = useState(false);
  const [deleteDialog, setDeleteDialog] = useState(false);

  const checklistState = useState(kInitialChecklist);
  const commentsState = useState(kInitialComments);
  const timeState = useState(kInitialTime);
  const repeatState = useState(kInitialRepeat);
  const [comments, setComments] = commentsState;
  const setRepeat = repeatState[1];

  const titleField = useRef<HTMLTextAreaElement>(null);
  const titleTimer = useRef<number | null>(null);
  const contentTimer = useRef<number | null>(null);
  const runningSaves = useRef(0);
  const sendingComment = useRef(false);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      if (titleTimer.current !== null) window.clearTimeout(titleTimer.current);
      if (contentTimer.current !== null) window.clearTimeout(contentTimer.current);
    };
  }, []);

  const showError = useCallback((e: unknown) => {
    if (alive.current) setError(errorText(e));
  }, []);

  const announce = useCallback(() => broadcastTaskChange(taskId, cardSourceId()), [taskId]);

  // ---- reloads ----

  const reloadTask = useCallback(async () => {
    const next = await BackendApi.getTask(taskId);
    if (!alive.current) return;
    setTask(next);
    if (!next) return;
    const focused = document.activeElement !== null && document.activeElement === titleField.current;
    if (!keepTypedTitle(titleRef.current, savedTitleRef.current, focused)) setTitleText(next.title);
    setSavedTitle(next.title);
    setCreatedInput(toDateTimeInput(next.createdAt));
  }, [taskId, setTask, setTitleText, setSavedTitle, titleRef, savedTitleRef]);

  const reloadDetails = useCallback(async () => {
    const [tagIds, commentList, events, entries, checklist, recurrence] = await Promise.all([
      BackendApi.taskTags(taskId),
      BackendApi.comments(taskId),
      BackendApi.events(taskId),
      BackendApi.timeEntries(taskId),
      BackendApi.checklist(taskId),
      BackendApi.recurrence(taskId),
    ]);
    if (!alive.current) return;
    const before = detailsRef.current.recurrence;
    setDetails({ tagIds, checklist, comments: commentList, events, entries, recurrence });
    // Every answer with a rule is a new object, so the stored rule overwrites unsaved choices.
    if (recurrence !== null || before !== null) setRepeat((r) => repeatFromRecurrence(r, recurrence));
  }, [taskId, setDetails, detailsRef, setRepeat]);

  // ---- saving ----

  const settleSaving = useCallback(() => {
    if (
      saveStateRef.current === "saving" &&
      runningSaves.current === 0 &&
      titleTimer.current === null &&
      contentTimer.current === null
    ) {
      setSaveState("saved");
    }
  }, [saveStateRef, setSaveState]);

  const saveTitle = useCallback(async (): Promise<boolean> => {
    const text = titleRef.current.trim();
    if (text === "" || text === savedTitleRef.current) {
      settleSaving();
      return true;
    }
    setSaveState("saving");
    runningSaves.current += 1;
    try {
      await BackendApi.rename(taskId, text);
      if (!alive.current) return true;
      setSavedTitle(text);
      if (taskRef.current) setTask({ ...taskRef.current, title: text });
      setSaveState("saved");
      setError(null);
      await announce();
      return true;
    } catch (e) {
      setSaveState("error");
      showError(e);
      return false;
    } finally {
      runningSaves.current -= 1;
    }
  }, [taskId, titleRef, savedTitleRef, taskRef, setSavedTitle, setTask, setSaveState, settleSaving, announce, showError]);

  const saveContent = useCallback(async (): Promise<boolean> => {
    const stored = restoreMediaSrc(contentRef.current);
    if (stored === savedContentRef.current) {
      settleSaving();
      return true;
    }
    setSaveState("saving");
    runningSaves.current += 1;
    try {
      await BackendApi.updateContent(taskId, stored, contentTextRef.current);
      if (!alive.current) return true;
      setSavedContent(stored);
      setSaveState("saved");
      setError(null);
      await announce();
      return true;
    } catch (e) {
      setSaveState("error");
      showError(e);
      return false;
    } finally {
      runningSaves.current -= 1;
    }
  }, [taskId, contentRef, contentTextRef, savedContentRef, setSavedContent, setSaveState, settleSaving, announce, showError]);

  const saveEdits = useCallback(async () => (await saveTitle()) && (await saveContent()), [saveTitle, saveContent]);

  const runChange = useCallback(
    async (action: () => Promise<unknown>, closeAfter = false): Promise<boolean> => {
      if (!(await saveEdits())) return false;
      try {
        await action();
        await reloadTask();
        await reloadDetails();
        await announce();
        if (alive.current) {
          setError(null);
          setSaveState("saved");
        }
        if (closeAfter) await DirectCalls.taskWindowClose();
        return true;
      } catch (e) {
        showError(e);
        return false;
      }
    },
    [saveEdits, reloadTask, reloadDetails, announce, setSaveState, showError],
  );

  // Autosave: a change of the title or the content starts (or restarts) its wait; a change that
  // undoes the edit cancels it.
  const scheduleSave = useCallback(
    (timer: { current: number | null }, changed: boolean, save: () => Promise<boolean>) => {
      if (timer.current !== null) window.clearTimeout(timer.current);
      timer.current = null;
      if (changed) {
        setSaveState("saving");
        timer.current = window.setTimeout(() => {
          timer.current = null;
          void save();
        }, kAutosaveDelayMs);
      } else {
        settleSaving();
      }
    },
    [setSaveState, settleSaving],
  );

  const hasTask = task !== null;
  useEffect(() => {
    if (autosaveRef.current !== true || !hasTask) return;
    scheduleSave(titleTimer, titleChanged(titleText, savedTitleRef.current), saveTitle);
    // Only a change of the typed title starts this; saves and reloads are read through refs.
  }, [titleText]);

  useEffect(() => {
    if (autosaveRef.current !== true || !loaded) return;
    scheduleSave(contentTimer, restoreMediaSrc(contentHtml) !== savedContentRef.current, saveContent);
  }, [contentHtml]);

  // ---- start ----

  useEffect(() => {
    let live = true;
    (async () => {
      try {
        const [first, storedTab] = await Promise.all([
          BackendApi.getTask(taskId),
          BackendApi.taskTab(taskId).catch(() => null),
        ]);
        if (!live) return;
        setTask(first);
        if (first) {
          setTitleText(first.title);
          setSavedTitle(first.title);
          setContentHtml(first.contentHtml);
          setSavedContent(first.contentHtml);
          setContentText(first.contentText);
          setCreatedInput(toDateTimeInput(first.createdAt));
          if (isCardTab(storedTab)) setChosenTab(storedTab);
        } else {
          setError("Задача не найдена");
        }
        await reloadDetails();
      } catch (e) {
        if (live) showError(e);
      } finally {
        if (live) setLoaded(true);
      }
    })();
    BackendApi.settings().then(
      (s) => {
        if (live) setAutosave(s.taskAutosave !== false);
      },
      () => {
        if (live) setAutosave(true);
      },
    );
    return () => {
      live = false;
    };
  }, [taskId, setTask, setTitleText, setSavedTitle, setContentHtml, setSavedContent, setContentText, reloadDetails, setAutosave, showError]);

  // The taskbar icon follows the saved title and priority.
  const iconTitle = task?.title;
  const iconPriority = task?.priority;
  useEffect(() => {
    if (iconTitle !== undefined && iconPriority !== undefined) void updateWindowIcon(iconTitle, iconPriority);
  }, [iconTitle, iconPriority]);

  // The title field grows with its text.
  useEffect(() => {
    const el = titleField.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${el.scrollHeight + el.offsetHeight - el.clientHeight}px`;
  }, [titleText, loaded, hasTask]);

  // ---- derived ----

  // The comparison is made on the web view's serialisation of the stored form.
  const storedNow = useMemo(() => restoreMediaSrc(contentHtml), [contentHtml]);
  const dirty = titleChanged(titleText, savedTitle) || storedNow !== savedContent;
  const tab = activeTab(chosenTab, details.checklist.length);
  const anyDialog =
    closeDialog || deleteDialog || comments.confirmDeleteId !== null || timeState[0].confirmDeleteId !== null;

  const closeMenus = useCallback(() => {
    setPriorityMenu(false);
    setDueMenu(false);
    setDueInput(false);
  }, []);

  const selectTab = useCallback(
    (next: CardTabId) => {
      setChosenTab(next);
      BackendApi.setTaskTab(taskId, next).catch(() => {});
    },
    [taskId],
  );

  // ---- closing ----

  const finishClose = useCallback(
    async (save: boolean) => {
      setCloseDialog(false);
      BackendApi.setTaskTab(taskId, tab).catch(() => {});
      if (save && !(await saveEdits())) return;
      try {
        await DirectCalls.taskWindowClose();
      } catch (e) {
        showError(e);
      }
    },
    [taskId, tab, saveEdits, showError],
  );

  const requestClose = useCallback(() => {
    if (autosaveRef.current === false && dirty) setCloseDialog(true);
    else void finishClose(true);
  }, [autosaveRef, dirty, finishClose]);

  useEvent(EventNames.taskAutosaveChanged, (payload: unknown) => setAutosave(payload === true));
  useEvent(EventNames.taskChanged, (payload: unknown) => {
    if (!cardShouldReload(payload, taskId, cardSourceId())) return;
    reloadTask()
      .then(() => reloadDetails())
      .catch(showError);
  });

  // ---- comments (their own path: no title and content save first) ----

  const ownChange = useCallback(
    async (action: () => Promise<unknown>): Promise<boolean> => {
      try {
        await action();
        await reloadDetails();
        await announce();
        return true;
      } catch (e) {
        showError(e);
        return false;
      }
    },
    [reloadDetails, announce, showError],
  );

  const commentsRef = useRef(comments);
  commentsRef.current = comments;

  const sendComment = useCallback(async () => {
    if (sendingComment.current) return;
    const body = commentsRef.current.newText.trim();
    if (!body) return;
    sendingComment.current = true;
    setComments((s) => ({ ...s, sending: true }));
    try {
      if (await ownChange(() => BackendApi.addComment(taskId, body))) setComments((s) => ({ ...s, newText: "" }));
    } finally {
      sendingComment.current = false;
      setComments((s) => ({ ...s, sending: false }));
    }
  }, [taskId, ownChange, setComments]);

  const commentActions = {
    send: () => void sendComment(),
    saveEdit: () => {
      const { editId, editText } = commentsRef.current;
      const body = editText.trim();
      if (!editId || !body) return;
      void ownChange(() => BackendApi.updateComment(editId, body)).then((ok) => {
        if (ok) setComments((s) => (s.editId === editId ? { ...s, editId: null } : s));
      });
    },
    confirmDelete: () => {
      const id = commentsRef.current.confirmDeleteId;
      setComments((s) => ({ ...s, confirmDeleteId: null }));
      if (id) void ownChange(() => BackendApi.deleteComment(id));
    },
  };

  // ---- keyboard and window-wide pointer handling ----

  const keys = useRef({ anyDialog, taskMenu, tab, loaded, requestClose, saveEdits, sendComment, selectTab, closeMenus });
  keys.current = { anyDialog, taskMenu, tab, loaded, requestClose, saveEdits, sendComment, selectTab, closeMenus };

  const lastKeyAt = useRef(-Infinity);
  useEvent(EventNames.taskCloseRequested, () => {
    void (async () => {
      for (let quiet = performance.now() - lastKeyAt.current; quiet < kKeysQuietMs; ) {
        await new Promise((r) => window.setTimeout(r, kKeysQuietMs - quiet));
        quiet = performance.now() - lastKeyAt.current;
      }
      // The keys that came meanwhile have been drawn: the current handler sees them.
      if (alive.current) keys.current.requestClose();
    })();
  });

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const k = keys.current;
      if (e.key === "Escape") {
        // The editor marks Escape as handled, so a handled key still closes; the image preview and
        // the fields that take Escape themselves stop it before it gets here.
        if (k.anyDialog) return;
        if (k.taskMenu) {
          setTaskMenu(false);
          return;
        }
        e.preventDefault();
        k.requestClose();
      } else if ((e.ctrlKey || e.metaKey) && (e.code === "KeyS" || e.key.toLowerCase() === "s")) {
        e.preventDefault();
        void k.saveEdits();
      } else if ((e.ctrlKey || e.metaKey) && e.key === "Enter" && k.tab === "comments") {
        e.preventDefault();
        void k.sendComment();
      }
    };
    // Caught before any field sees it, so Tab never moves the focus and always switches tabs.
    const onTab = (e: KeyboardEvent) => {
      const k = keys.current;
      if (!isTabKey(e) || e.ctrlKey || e.metaKey || e.altKey) return;
      if (!k.loaded || k.anyDialog) return;
      e.preventDefault();
      // Nor does the editor's list keymap see it (it would indent the item under the caret).
      e.stopPropagation();
      setTaskMenu(false);
      k.closeMenus();
      k.selectTab(cycleTab(k.tab, e.shiftKey));
    };
    const onBlur = () => {
      keys.current.closeMenus();
      if (autosaveRef.current === true) void keys.current.saveEdits();
    };
    const onPointer = (e: PointerEvent) => {
      const target = e.target instanceof Element ? e.target : null;
      if (target?.closest(".card-priority-wrap, .card-due-wrap")) return;
      keys.current.closeMenus();
    };
    const onClick = (e: MouseEvent) => {
      const target = e.target instanceof Element ? e.target : null;
      if (target?.closest(".card-menu-button")) return;
      setTaskMenu(false);
    };
    const onAnyKey = () => {
      lastKeyAt.current = performance.now();
    };
    window.addEventListener("keydown", onAnyKey, true);
    window.addEventListener("keyup", onAnyKey, true);
    window.addEventListener("keydown", onKey);
    window.addEventListener("keydown", onTab, true);
    window.addEventListener("blur", onBlur);
    window.addEventListener("pointerdown", onPointer, true);
    window.addEventListener("click", onClick);
    return () => {
      window.removeEventListener("keydown", onAnyKey, true);
      window.removeEventListener("keyup", onAnyKey, true);
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("keydown", onTab, true);
      window.removeEventListener("blur", onBlur);
      window.removeEventListener("pointerdown", onPointer, true);
      window.removeEventListener("click", onClick);
    };
  }, [autosaveRef]);

  // ---- rendering ----

  if (!task) {
    const text = !loaded ? "Загрузка…" : (error ?? "Задача не найдена");
    return (
      <div className={loaded ? "card-window-loading card-window-error" : "card-window-loading"} role={loaded ? "alert" : undefined}>
        {text}
      </div>
    );
  }

  const style = priorityStyle(task.priority);
  const ctx: TabContext = { taskId, task, details, runChange: (a) => runChange(a), setError: (t) => setError(t) };
  const linked = new Set(details.tagIds);

  const setDue = (dueDate: string | null) => {
    closeMenus();
    void runChange(() => BackendApi.setDue(taskId, dueDate));
  };

  const toggleTag = (id: string) => {
    const next = linked.has(id) ? details.tagIds.filter((t) => t !== id) : [...details.tagIds, id];
    void runChange(() => BackendApi.setTaskTags(taskId, next)).then((ok) => {
      if (ok && alive.current) setDetails({ ...detailsRef.current, tagIds: next });
    });
  };

  return (
    <article className="card" style={{ "--priority": style.accent } as CSSProperties}>
      <header className="card-head" data-voded-drag-region="deep">
        <span className="card-kicker">Задача</span>
        {task.spentMinutes > 0 ? (
          <span className="card-spent" title={`Потрачено: ${formatMinutes(task.spentMinutes)}`}>
            <Clock3 size={12} />
            {formatMinutes(task.spentMinutes)}
          </span>
        ) : null}
        <span className="card-drag" />
        <span className={`card-saved ${saveState}`}>{saveLabel(saveState, dirty)}</span>
        <div className="card-menu-wrap">
          <button
            type="button"
            className="card-icon-button card-menu-button"
            aria-label="Меню задачи"
            aria-expanded={taskMenu}
            onClick={() => setTaskMenu((open) => !open)}
          >
            <Ellipsis size={15} />
          </button>
          {taskMenu ? (
            <div className="card-menu" role="menu">
              <button
                type="button"
                role="menuitem"
                className="danger"
                onClick={() => {
                  setTaskMenu(false);
                  setDeleteDialog(true);
                }}
              >
                Удалить задачу
              </button>
            </div>
          ) : null}
        </div>
        <button
          type="button"
          className="card-icon-button"
          aria-label="Свернуть"
          onClick={() => DirectCalls.taskWindowMinimize().catch(() => {})}
        >
          <Minus size={15} />
        </button>
        <button
          type="button"
          className="card-icon-button"
          aria-label="Развернуть"
          onClick={() => DirectCalls.taskWindowToggleMaximize().catch(() => {})}
        >
          <Maximize2 size={14} />
        </button>
        <button
          type="button"
          className={dirty ? "card-close dirty" : "card-close"}
          onClick={() => (dirty ? void saveEdits() : requestClose())}
        >
          {dirty ? "Записать" : "Закрыть"}
        </button>
      </header>

      <textarea
        ref={titleField}
        className="card-title"
        rows={1}
        aria-label="Название задачи"
        value={titleText}
        onChange={(e) => setTitleText(e.target.value)}
        onBlur={() => {
          if (autosaveRef.current === true) void saveTitle();
        }}
      />

      <div className="card-meta">
        <div className="card-priority-wrap">
          <button
            type="button"
            className="card-priority"
            aria-label="Приоритет"
            aria-expanded={priorityMenu}
            onClick={() => {
              setPriorityMenu((open) => !open);
              setDueMenu(false);
            }}
          >
            <span className="priority-dot" style={{ background: style.accent }} />
            <span className="card-meta-label">{style.label}</span>
            <ChevronDown size={13} className="card-chevron" />
          </button>
          {priorityMenu ? (
            <div className="card-priority-menu">
              {PriorityStyles.map((p) => (
                <button
                  key={p.value}
                  type="button"
                  className={p.value === task.priority ? "selected" : undefined}
                  onClick={() => {
                    setPriorityMenu(false);
                    void runChange(() => BackendApi.setPriority(taskId, p.value));
                  }}
                >
                  <span className="priority-dot" style={{ background: p.accent }} />
                  {p.label}
                </button>
              ))}
            </div>
          ) : null}
        </div>

        <div className="card-due-wrap">
          <button
            type="button"
            className="card-due"
            aria-label="Срок"
            aria-expanded={dueMenu}
            onClick={() => {
              setDueMenu((open) => !open);
              setDueInput(false);
              setPriorityMenu(false);
            }}
          >
            <CalendarDays size={13} />
            <span className="card-meta-label">{task.dueDate ? formatDateKey(task.dueDate) : "Без срока"}</span>
            <ChevronDown size={13} className="card-chevron" />
          </button>
          {dueMenu ? (
            <div className="card-due-menu">
              {DuePresets.filter((p) => p.days !== null).map((p) => (
                <button key={p.label} type="button" onClick={() => setDue(dateKeyInDays(p.days!))}>
                  {p.label}
                </button>
              ))}
              <button type="button" onClick={() => setDueInput(true)}>
                Выбрать дату…
              </button>
              {dueInput ? (
                <input
                  type="date"
                  className="card-due-input"
                  autoFocus
                  defaultValue=""
                  onChange={(e) => {
                    if (e.target.value) setDue(e.target.value);
                  }}
                />
              ) : null}
              <button type="button" onClick={() => setDue(null)}>
                {DuePresets[DuePresets.length - 1].label}
              </button>
            </div>
          ) : null}
        </div>

        <select
          className="card-group"
          aria-label="Группа"
          value={task.groupId ?? "none"}
          onChange={(e) => {
            const value = e.target.value;
            void runChange(() => BackendApi.setGroup(taskId, value === "none" ? null : value));
          }}
        >
          <option value="none">Без группы</option>
          {groups.map((g) => (
            <option key={g.id} value={g.id}>
              {g.name}
            </option>
          ))}
        </select>

        <input
          key={String(task.plannedMinutes)}
          type="number"
          className="planned-input"
          min={0}
          step={0.5}
          placeholder="План, ч"
          aria-label="Запланировано часов"
          title="Запланировано часов"
          defaultValue={formatHours(task.plannedMinutes)}
          onBlur={(e) => {
            const minutes = parseHours(e.target.value);
            if (minutes !== (task.plannedMinutes ?? null)) {
              void runChange(() => BackendApi.setPlanned(taskId, minutes));
            }
          }}
        />
      </div>

      <div className="card-tags" aria-label="Теги задачи">
        {tags.length === 0 ? (
          <span className="tag-empty">Тегов нет</span>
        ) : (
          tags.map((t) => (
            <button
              key={t.id}
              type="button"
              className={linked.has(t.id) ? "tag-chip active" : "tag-chip"}
              style={{ "--tag": t.color } as CSSProperties}
              onClick={() => toggleTag(t.id)}
            >
              {t.name}
            </button>
          ))
        )}
      </div>

      <div className="card-tabs">
        <div className="tab-row" role="tablist" aria-label="Разделы задачи">
          {CardTabIds.map((id) => (
            <button
              key={id}
              type="button"
              role="tab"
              aria-selected={id === tab}
              className={id === tab ? "active" : undefined}
              onClick={() => selectTab(id)}
            >
              {id === "repeat" ? <Repeat size={12} /> : null}
              {tabLabel(id, details)}
            </button>
          ))}
        </div>
        <div role="tabpanel" className="card-tab-panel">
          {tab === "content" ? (
            <div className="tab-body tab-body-editor">
              <ContentEditor
                initialHtml={contentHtml}
                dataDir={dataDir}
                onChange={(html, text) => {
                  setContentHtml(html);
                  setContentText(text);
                }}
                onError={(text) => setError(text)}
              />
            </div>
          ) : null}
          {tab === "checklist" ? <ChecklistTab ctx={ctx} state={checklistState} /> : null}
          {tab === "comments" ? <CommentsTab ctx={ctx} state={commentsState} actions={commentActions} /> : null}
          {tab === "history" ? <HistoryTab ctx={ctx} /> : null}
          {tab === "time" ? <TimeTab ctx={ctx} state={timeState} /> : null}
          {tab === "repeat" ? <RepeatTab ctx={ctx} state={repeatState} /> : null}
        </div>
      </div>

      {error ? (
        <div className="card-error" role="alert">
          {error}
        </div>
      ) : null}

      <footer className="card-foot">
        <label className="card-created" title="Дата и время создания задачи">
          <CalendarDays size={12} />
          Создана:
          <input
            type="datetime-local"
            className="card-created-input"
            aria-label="Дата и время создания"
            max={nowDateTimeInput()}
            value={createdInput}
            onChange={(e) => {
              if (e.target.value) setCreatedInput(e.target.value);
            }}
            onBlur={() => {
              if (createdInput && createdInput !== toDateTimeInput(task.createdAt)) {
                void runChange(() => BackendApi.setCreated(taskId, toIsoTimestamp(createdInput)));
              }
            }}
          />
        </label>
        <span className="card-hint">Ctrl+S — сохранить · Esc — закрыть</span>
        <button
          type="button"
          className={`status-toggle ${task.status}`}
          onClick={() => void runChange(() => BackendApi.setStatus(taskId, task.status === "done" ? "active" : "done"))}
        >
          {task.status === "done" ? <CircleDashed size={13} /> : <CircleCheck size={13} />}
          {task.status === "done" ? "Вернуть" : "Завершить"}
        </button>
      </footer>

      <ConfirmDialog
        open={closeDialog}
        title="Сохранить изменения?"
        message="В задаче есть несохранённые изменения. Если закрыть без сохранения, они будут потеряны."
        extraLabel="Не сохранять"
        onExtra={() => void finishClose(false)}
        cancelLabel="Отмена"
        confirmLabel="Сохранить"
        danger={false}
        onConfirm={() => void finishClose(true)}
        onCancel={() => setCloseDialog(false)}
      />
      <ConfirmDialog
        open={deleteDialog}
        title="Удалить задачу?"
        message="Задачу можно будет восстановить в настройках, раздел «Удалённые»."
        onConfirm={() => {
          setDeleteDialog(false);
          void runChange(async () => {
            await BackendApi.remove(taskId);
            await emit(EventNames.taskDeleted, taskId);
          }, true);
        }}
        onCancel={() => setDeleteDialog(false)}
      />
    </article>
  );
}
