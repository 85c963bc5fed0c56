// The task card: header (also the window's title bar), title, meta row, tags, tabs and footer, with
// autosave, the change runner every other edit goes through, reloads and the page half of the close
// protocol.
import { Repeat } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type CSSProperties } from "react";
import { BackendApi, DirectCalls } from "../api/backend";
import { emit } from "../api/bridge";
import { errorText } from "../api/errorText";
import { broadcastTaskChange, cardShouldReload, cardSourceId, EventNames } from "../api/events";
import type { Group, Tag, Task } from "../api/types";
import { useEvent } from "../api/useEvent";
import { ConfirmDialog } from "../components/ConfirmDialog";
import { ContentEditor } from "../editor/ContentEditor";
import { priorityStyle } from "../look/tables";
import { CardFooter, CardHeader, CardMeta, CardTagChips, type MetaMenus } from "./CardParts";
import { ChecklistTab, kInitialChecklist } from "./tabs/ChecklistTab";
import { CommentsTab } from "./tabs/CommentsTab";
import { HistoryTab } from "./tabs/HistoryTab";
import { RepeatTab } from "./tabs/RepeatTab";
import { kNoDetails, type CardDetails, type TabContext } from "./tabs/tabContext";
import { kInitialTime, TimeTab } from "./tabs/TimeTab";
import {
  activeTab,
  CardTabIds,
  isCardTab,
  keepTypedTitle,
  kInitialRepeat,
  repeatFromRecurrence,
  tabLabel,
  toDateTimeInput,
  toIsoTimestamp,
  type CardTabId,
} from "./cardLogic";
import { useAutosave, useLive } from "./useAutosave";
import { useCardKeys } from "./useCardKeys";
import { useCloseProtocol } from "./useCloseProtocol";
import { useComments } from "./useComments";
import { updateWindowIcon } from "./windowIcon";

const kMenusClosed: MetaMenus = { priority: false, due: false, dueInput: false };

export interface TaskCardProps {
  taskId: string;
  dataDir: string;
  groups: Group[];
  tags: Tag[];
}

export function TaskCard({ taskId, dataDir, groups, tags }: TaskCardProps) {
  const [task, setTask, taskRef] = useLive<Task | null>(null);
  const [chosenTab, setChosenTab] = useState<CardTabId | null>(null);
  const [details, setDetails, detailsRef] = useLive<CardDetails>(kNoDetails);
  const [error, setError] = useState<string | null>(null);
  const [, setAutosave, autosaveRef] = useLive<boolean | null>(null);
  const [loaded, setLoaded] = useState(false);
  const [createdInput, setCreatedInput] = useState("");
  const [taskMenu, setTaskMenu] = useState(false);
  const [metaMenus, setMetaMenus] = useState<MetaMenus>(kMenusClosed);
  const [deleteDialog, setDeleteDialog] = useState(false);

  const checklistState = useState(kInitialChecklist);
  const timeState = useState(kInitialTime);
  const repeatState = useState(kInitialRepeat);
  const setRepeat = repeatState[1];

  const titleField = useRef<HTMLTextAreaElement>(null);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const showError = useCallback((e: unknown) => {
    if (alive.current) setError(errorText(e));
  }, []);
  const clearError = useCallback(() => setError(null), []);

  const announce = useCallback(() => broadcastTaskChange(taskId, cardSourceId()), [taskId]);

  const edits = useAutosave({
    taskId,
    alive,
    taskRef,
    setTask,
    announce,
    showError,
    clearError,
    autosaveRef,
    hasTask: task !== null,
    loaded,
  });
  const { titleText, setTitleText, titleRef, setSavedTitle, savedTitleRef, setSaveState, dirty, saveTitle, saveEdits } = edits;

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

  /** Saves title and content first, runs the change, reloads and announces it. */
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

  // ---- start ----

  const { setContentHtml, setContentText, setSavedContent } = edits;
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
  const hasTask = task !== null;
  useEffect(() => {
    const el = titleField.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${el.scrollHeight + el.offsetHeight - el.clientHeight}px`;
  }, [titleText, loaded, hasTask]);

  // ---- derived ----

  const tab = activeTab(chosenTab, details.checklist.length);
  const { commentsState, commentActions, sendComment } = useComments(taskId, reloadDetails, announce, showError);
  const comments = commentsState[0];

  const closeMenus = useCallback(() => setMetaMenus(kMenusClosed), []);

  const selectTab = useCallback(
    (next: CardTabId) => {
      setChosenTab(next);
      BackendApi.setTaskTab(taskId, next).catch(() => {});
    },
    [taskId],
  );

  // ---- closing, events and keys ----

  const close = useCloseProtocol({ taskId, tab, saveEdits, showError, autosaveRef, dirty, alive });
  const { requestClose, finishClose } = close;
  const anyDialog =
    close.asking || deleteDialog || comments.confirmDeleteId !== null || timeState[0].confirmDeleteId !== null;

  useEvent(EventNames.taskAutosaveChanged, (payload: unknown) => setAutosave(payload === true));
  useEvent(EventNames.taskChanged, (payload: unknown) => {
    if (!cardShouldReload(payload, taskId, cardSourceId())) return;
    reloadTask()
      .then(() => reloadDetails())
      .catch(showError);
  });

  useCardKeys({
    anyDialog,
    taskMenu,
    closeTaskMenu: () => setTaskMenu(false),
    tab,
    loaded,
    autosave: () => autosaveRef.current === true,
    requestClose,
    saveEdits,
    sendComment,
    selectTab,
    closeMenus,
  });

  // ---- rendering ----

  if (!task) {
    const text = !loaded ? "Загрузка…" : (error ?? "Задача не найдена");
    return (
      <div className={loaded ? "card-window-loading card-window-error" : "card-window-loading"} role={loaded ? "alert" : undefined}>
        {text}
      </div>
    );
  }

  const ctx: TabContext = { taskId, task, details, runChange: (a) => runChange(a), setError: (t) => setError(t) };
  const linked = new Set(details.tagIds);

  const toggleTag = (id: string) => {
    const next = linked.has(id) ? details.tagIds.filter((t) => t !== id) : [...details.tagIds, id];
    void runChange(() => BackendApi.setTaskTags(taskId, next)).then((ok) => {
      if (ok && alive.current) setDetails({ ...detailsRef.current, tagIds: next });
    });
  };

  return (
    <article className="card" style={{ "--priority": priorityStyle(task.priority).accent } as CSSProperties}>
      <CardHeader
        task={task}
        saveState={edits.saveState}
        dirty={dirty}
        menuOpen={taskMenu}
        setMenuOpen={setTaskMenu}
        onDelete={() => setDeleteDialog(true)}
        onSaveOrClose={() => (dirty ? void saveEdits() : requestClose())}
      />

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

      <CardMeta
        task={task}
        groups={groups}
        menus={metaMenus}
        setMenus={setMetaMenus}
        onPriority={(priority) => void runChange(() => BackendApi.setPriority(taskId, priority))}
        onDue={(dueDate) => {
          closeMenus();
          void runChange(() => BackendApi.setDue(taskId, dueDate));
        }}
        onGroup={(groupId) => void runChange(() => BackendApi.setGroup(taskId, groupId))}
        onPlanned={(minutes) => void runChange(() => BackendApi.setPlanned(taskId, minutes))}
      />

      <CardTagChips tags={tags} linked={linked} onToggle={toggleTag} />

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
                initialHtml={edits.contentHtml}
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

      <CardFooter
        task={task}
        createdInput={createdInput}
        setCreatedInput={setCreatedInput}
        onCreated={(value) => void runChange(() => BackendApi.setCreated(taskId, toIsoTimestamp(value)))}
        onStatus={() => void runChange(() => BackendApi.setStatus(taskId, task.status === "done" ? "active" : "done"))}
      />

      <ConfirmDialog
        open={close.asking}
        title="Сохранить изменения?"
        message="В задаче есть несохранённые изменения. Если закрыть без сохранения, они будут потеряны."
        extraLabel="Не сохранять"
        onExtra={() => void finishClose(false)}
        cancelLabel="Отмена"
        confirmLabel="Сохранить"
        danger={false}
        onConfirm={() => void finishClose(true)}
        onCancel={() => close.setAsking(false)}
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
