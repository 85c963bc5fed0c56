// The five detail tabs of the task card. Their edit state lives in the card (so it survives tab
// switches) and comes in through props with its setter.
import {
  ArrowDown,
  ArrowUp,
  CalendarDays,
  Check,
  CircleCheck,
  CircleDashed,
  ClipboardPaste,
  Clock3,
  Flag,
  FolderInput,
  GripVertical,
  Pencil,
  Pin,
  Plus,
  Tag,
  Trash2,
  X,
} from "lucide-react";
import {
  useEffect,
  useRef,
  type ClipboardEvent,
  type Dispatch,
  type KeyboardEvent,
  type RefObject,
  type SetStateAction,
} from "react";
import { BackendApi } from "../../api/backend";
import { errorText } from "../../api/errorText";
import type { ChecklistItem, Comment, Recurrence, Task, TaskEvent, TimeEntry } from "../../api/types";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { formatMinutes } from "../../look/time";
import {
  actorLabel,
  checklistLines,
  checklistProgress,
  describeEvent,
  dropOrder,
  formatDateKey,
  formatDateTime,
  kWeightMax,
  kWeightMin,
  moveByOne,
  parseWeight,
  readTimeEdit,
  RepeatTypes,
  toggleWeekday,
  WeekdayLabels,
  buildRule,
  type DropSide,
  type RepeatEditor,
  type RepeatType,
} from "../cardLogic";
import { TimePresets } from "../../look/presets";

export interface CardDetails {
  tagIds: string[];
  checklist: ChecklistItem[];
  comments: Comment[];
  events: TaskEvent[];
  entries: TimeEntry[];
  recurrence: Recurrence | null;
}

export const kNoDetails: CardDetails = {
  tagIds: [],
  checklist: [],
  comments: [],
  events: [],
  entries: [],
  recurrence: null,
};

export interface TabContext {
  taskId: string;
  task: Task;
  details: CardDetails;
  /** Saves title and content first, runs the action, reloads and announces the change. */
  runChange: (action: () => Promise<unknown>) => Promise<boolean>;
  setError: (text: string) => void;
}

type State<T> = [T, Dispatch<SetStateAction<T>>];

// ---- checklist ----

export interface ChecklistState {
  newText: string;
  newWeight: string;
  editId: string | null;
  editText: string;
  editWeight: string;
  dragId: string | null;
  drop: { id: string; side: DropSide } | null;
}

export const kInitialChecklist: ChecklistState = {
  newText: "",
  newWeight: "1",
  editId: null,
  editText: "",
  editWeight: "1",
  dragId: null,
  drop: null,
};

export function ChecklistTab({ ctx, state: [st, set] }: { ctx: TabContext; state: State<ChecklistState> }) {
  const items = ctx.details.checklist;
  const ids = items.map((i) => i.id);
  const editRow = useRef<HTMLDivElement>(null);

  const readWeight = (text: string): number | null => {
    try {
      return parseWeight(text);
    } catch (message) {
      ctx.setError(errorText(message));
      return null;
    }
  };

  const resetAdd = () => set((s) => ({ ...s, newText: "", newWeight: "1" }));

  const addOne = async () => {
    const text = st.newText.trim();
    if (!text) return;
    const weight = readWeight(st.newWeight);
    if (weight === null) return;
    if (await ctx.runChange(() => BackendApi.addChecklist(ctx.taskId, text, weight))) resetAdd();
  };

  const addLines = async (text: string) => {
    const weight = readWeight(st.newWeight);
    if (weight === null) return;
    let lines: string[];
    try {
      lines = checklistLines(text);
    } catch (message) {
      ctx.setError(errorText(message));
      return;
    }
    if (await ctx.runChange(() => BackendApi.addChecklistMany(ctx.taskId, lines, weight))) resetAdd();
  };

  const fromClipboard = async () => {
    let text: string;
    try {
      text = await BackendApi.readClipboard();
    } catch (e) {
      ctx.setError(`Не удалось прочитать буфер: ${errorText(e)}`);
      return;
    }
    await addLines(text);
  };

  const onPaste = (e: ClipboardEvent<HTMLInputElement>) => {
    const text = e.clipboardData.getData("text/plain");
    if (!/[\r\n]/.test(text)) return;
    e.preventDefault();
    void addLines(text);
  };

  const openEdit = (item: ChecklistItem) =>
    set((s) => ({ ...s, editId: item.id, editText: item.text, editWeight: String(item.weight) }));
  const cancelEdit = () => set((s) => ({ ...s, editId: null }));

  const saveEdit = async () => {
    if (!st.editId) return;
    const text = st.editText.trim();
    if (!text) return;
    const weight = readWeight(st.editWeight);
    if (weight === null) return;
    const id = st.editId;
    if (await ctx.runChange(() => BackendApi.updateChecklist(id, text, weight))) {
      set((s) => (s.editId === id ? { ...s, editId: null } : s));
    }
  };

  // A press anywhere outside the open editor gives the edit up.
  const editing = st.editId !== null;
  useEffect(() => {
    if (!editing) return;
    const onDown = (e: PointerEvent) => {
      if (editRow.current && e.target instanceof Node && editRow.current.contains(e.target)) return;
      set((s) => ({ ...s, editId: null }));
    };
    document.addEventListener("pointerdown", onDown, true);
    return () => document.removeEventListener("pointerdown", onDown, true);
  }, [editing, set]);

  const reorder = (next: string[] | null) => {
    if (next) void ctx.runChange(() => BackendApi.reorderChecklist(ctx.taskId, next));
  };

  const editKeys = (e: KeyboardEvent) => {
    if (e.key === "Enter") {
      e.preventDefault();
      void saveEdit();
    } else if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      cancelEdit();
    }
  };

  const progress = checklistProgress(items);
  return (
    <div className="tab-body checklist-body">
      {items.length > 0 ? (
        <div className="card-progress" aria-label={`Выполнено ${progress.percent}%`}>
          <div className="progress-bar">
            <span style={{ width: `${progress.percent}%` }} />
          </div>
          <span className="progress-label">
            {progress.percent}% · {progress.done}/{progress.total}
          </span>
        </div>
      ) : null}
      <ChecklistAddRow
        state={[st, set]}
        onAdd={() => void addOne()}
        onPaste={onPaste}
        onClipboard={() => void fromClipboard()}
      />
      {items.length === 0 ? (
        <div className="tab-empty">Пунктов пока нет</div>
      ) : (
        <div className="checklist-list">
          {items.map((item, index) => {
            const isEditing = st.editId === item.id;
            const classes = ["checklist-item"];
            if (item.done) classes.push("done");
            if (st.dragId === item.id) classes.push("dragging");
            if (st.drop?.id === item.id) classes.push(`drop-${st.drop.side}`);
            return (
              <div
                key={item.id}
                className={classes.join(" ")}
                onDragOver={(e) => {
                  if (!st.dragId || st.dragId === item.id) return;
                  e.preventDefault();
                  e.dataTransfer.dropEffect = "move";
                  const rect = e.currentTarget.getBoundingClientRect();
                  const side: DropSide = e.clientY < rect.top + rect.height / 2 ? "before" : "after";
                  if (st.drop?.id !== item.id || st.drop.side !== side) {
                    set((s) => ({ ...s, drop: { id: item.id, side } }));
                  }
                }}
                onDrop={(e) => {
                  e.preventDefault();
                  const dragged = st.dragId;
                  const side = st.drop?.id === item.id ? st.drop.side : "before";
                  set((s) => ({ ...s, dragId: null, drop: null }));
                  if (dragged) reorder(dropOrder(ids, dragged, item.id, side));
                }}
              >
                {isEditing ? null : (
                  <span
                    className="checklist-grip"
                    role="button"
                    tabIndex={0}
                    draggable
                    aria-label={`Перетащить пункт «${item.text}»`}
                    title="Перетащить для изменения порядка (↑/↓ — с клавиатуры)"
                    onDragStart={(e) => {
                      e.dataTransfer.setData("text/plain", item.id);
                      e.dataTransfer.effectAllowed = "move";
                      const row = e.currentTarget.parentElement;
                      if (row) e.dataTransfer.setDragImage(row, 18, 18);
                      set((s) => ({ ...s, dragId: item.id, drop: null }));
                    }}
                    onDragEnd={() => set((s) => ({ ...s, dragId: null, drop: null }))}
                    onKeyDown={(e) => {
                      if (e.key === "ArrowUp" || e.key === "ArrowDown") {
                        e.preventDefault();
                        reorder(moveByOne(ids, item.id, e.key === "ArrowUp" ? -1 : 1));
                      }
                    }}
                  >
                    <GripVertical size={14} />
                  </span>
                )}
                <button
                  type="button"
                  className={item.done ? "checklist-box checked" : "checklist-box"}
                  aria-label={item.done ? "Снять отметку" : "Отметить"}
                  onClick={() => void ctx.runChange(() => BackendApi.toggleChecklist(item.id, !item.done))}
                >
                  {item.done ? <Check size={11} /> : null}
                </button>
                {isEditing ? (
                  <ChecklistEditRow
                    rowRef={editRow}
                    state={[st, set]}
                    onKeys={editKeys}
                    onSave={() => void saveEdit()}
                    onCancel={cancelEdit}
                  />
                ) : (
                  <>
                    <button type="button" className="checklist-text" title="Изменить пункт" onClick={() => openEdit(item)}>
                      {item.text}
                    </button>
                    <button
                      type="button"
                      className="checklist-weight"
                      title="Изменить вес пункта"
                      aria-label={`Вес пункта ${item.weight}, изменить`}
                      onClick={() => openEdit(item)}
                    >
                      вес {item.weight}
                    </button>
                    <button
                      type="button"
                      className="checklist-move"
                      aria-label="Переместить выше"
                      title="Переместить выше"
                      disabled={index === 0}
                      onClick={() => reorder(moveByOne(ids, item.id, -1))}
                    >
                      <ArrowUp size={12} />
                    </button>
                    <button
                      type="button"
                      className="checklist-move"
                      aria-label="Переместить ниже"
                      title="Переместить ниже"
                      disabled={index === items.length - 1}
                      onClick={() => reorder(moveByOne(ids, item.id, 1))}
                    >
                      <ArrowDown size={12} />
                    </button>
                    <button
                      type="button"
                      className="checklist-remove"
                      aria-label="Удалить пункт"
                      onClick={() => void ctx.runChange(() => BackendApi.deleteChecklist(item.id))}
                    >
                      <X size={13} />
                    </button>
                  </>
                )}
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}

/** The row that adds items: a text (a pasted list adds one item per line) and a weight. */
function ChecklistAddRow(p: {
  state: State<ChecklistState>;
  onAdd: () => void;
  onPaste: (e: ClipboardEvent<HTMLInputElement>) => void;
  onClipboard: () => void;
}) {
  const [st, set] = p.state;
  const addOnEnter = (e: KeyboardEvent) => {
    if (e.key !== "Enter") return;
    e.preventDefault();
    p.onAdd();
  };
  return (
    <div className="checklist-add">
      <input
        type="text"
        placeholder="Новый пункт…"
        aria-label="Новый пункт чеклиста"
        value={st.newText}
        onChange={(e) => set((s) => ({ ...s, newText: e.target.value }))}
        onPaste={p.onPaste}
        onKeyDown={addOnEnter}
      />
      <input
        type="number"
        className="checklist-weight-input"
        min={kWeightMin}
        max={kWeightMax}
        step={1}
        placeholder="Вес"
        title="Вес пункта (по умолчанию 1)"
        aria-label="Вес нового пункта"
        value={st.newWeight}
        onChange={(e) => set((s) => ({ ...s, newWeight: e.target.value }))}
        onKeyDown={addOnEnter}
      />
      <button
        type="button"
        className="checklist-paste"
        title="Добавить пункты из буфера обмена — по одному в строке"
        onClick={p.onClipboard}
      >
        <ClipboardPaste size={13} /> Из буфера
      </button>
      <button type="button" className="checklist-add-button" aria-label="Добавить пункт" onClick={p.onAdd}>
        <Plus size={15} />
      </button>
    </div>
  );
}

/** An item's editor in its row: Enter saves, Escape gives up, and so does a press outside it. */
function ChecklistEditRow(p: {
  rowRef: RefObject<HTMLDivElement | null>;
  state: State<ChecklistState>;
  onKeys: (e: KeyboardEvent) => void;
  onSave: () => void;
  onCancel: () => void;
}) {
  const [st, set] = p.state;
  return (
    <div className="checklist-edit-row" ref={p.rowRef}>
      <input
        type="text"
        className="checklist-edit"
        autoFocus
        aria-label="Текст пункта"
        value={st.editText}
        onChange={(e) => set((s) => ({ ...s, editText: e.target.value }))}
        onKeyDown={p.onKeys}
      />
      <input
        type="number"
        min={kWeightMin}
        max={kWeightMax}
        step={1}
        aria-label="Вес пункта"
        title="Вес пункта"
        value={st.editWeight}
        onChange={(e) => set((s) => ({ ...s, editWeight: e.target.value }))}
        onKeyDown={p.onKeys}
      />
      <button
        type="button"
        className="checklist-save"
        aria-label="Сохранить пункт"
        title="Сохранить"
        onClick={p.onSave}
      >
        <Check size={13} />
      </button>
      <button
        type="button"
        className="checklist-remove"
        aria-label="Отменить редактирование"
        title="Отмена"
        onClick={p.onCancel}
      >
        <X size={13} />
      </button>
    </div>
  );
}

// ---- comments ----

export interface CommentsState {
  newText: string;
  editId: string | null;
  editText: string;
  confirmDeleteId: string | null;
  sending: boolean;
}

export const kInitialComments: CommentsState = {
  newText: "",
  editId: null,
  editText: "",
  confirmDeleteId: null,
  sending: false,
};

export interface CommentActions {
  send: () => void;
  saveEdit: () => void;
  confirmDelete: () => void;
}

export function CommentsTab({
  ctx,
  state: [st, set],
  actions,
}: {
  ctx: TabContext;
  state: State<CommentsState>;
  actions: CommentActions;
}) {
  const comments = ctx.details.comments;
  return (
    <div className="tab-body comments-body">
      {comments.length === 0 ? (
        <div className="tab-empty">Комментариев пока нет</div>
      ) : (
        <div className="comment-list">
          {comments.map((c) => (
            <div key={c.id} className={c.deleted ? "comment deleted" : "comment"}>
              <div className="comment-meta">
                <span>
                  {actorLabel(c.authorId)} · {formatDateTime(c.createdAt)}
                </span>
                {c.deleted ? null : (
                  <span className="comment-actions">
                    <button
                      type="button"
                      onClick={() => set((s) => ({ ...s, editId: c.id, editText: c.body }))}
                    >
                      Изменить
                    </button>
                    <button
                      type="button"
                      className="danger"
                      onClick={() => set((s) => ({ ...s, confirmDeleteId: c.id }))}
                    >
                      Удалить
                    </button>
                  </span>
                )}
              </div>
              {c.deleted ? (
                <div className="comment-body comment-deleted">Комментарий удалён</div>
              ) : st.editId === c.id ? (
                <div className="comment-edit">
                  <textarea
                    rows={2}
                    value={st.editText}
                    onChange={(e) => set((s) => ({ ...s, editText: e.target.value }))}
                  />
                  <div className="comment-edit-actions">
                    <button type="button" onClick={actions.saveEdit}>
                      Сохранить
                    </button>
                    <button type="button" className="ghost" onClick={() => set((s) => ({ ...s, editId: null }))}>
                      Отмена
                    </button>
                  </div>
                </div>
              ) : (
                <div className="comment-body">{c.body}</div>
              )}
            </div>
          ))}
        </div>
      )}
      <div className="comment-compose">
        <textarea
          rows={2}
          placeholder="Комментарий… Ctrl+Enter — отправить"
          value={st.newText}
          onChange={(e) => set((s) => ({ ...s, newText: e.target.value }))}
        />
        <button type="button" onClick={actions.send}>
          Добавить
        </button>
      </div>
      <ConfirmDialog
        open={st.confirmDeleteId !== null}
        title="Удалить комментарий?"
        message="Он останется в истории как удалённый."
        onConfirm={actions.confirmDelete}
        onCancel={() => set((s) => ({ ...s, confirmDeleteId: null }))}
      />
    </div>
  );
}

// ---- history ----

function EventIcon({ type }: { type: string }) {
  switch (type) {
    case "created":
      return <Plus size={13} />;
    case "completed":
      return <CircleCheck size={13} />;
    case "priority":
      return <Flag size={13} />;
    case "due":
    case "created_at":
      return <CalendarDays size={13} />;
    case "group":
      return <FolderInput size={13} />;
    case "tags":
      return <Tag size={13} />;
    case "pinned":
      return <Pin size={13} />;
    default:
      return <CircleDashed size={13} />;
  }
}

export function HistoryTab({ ctx }: { ctx: TabContext }) {
  const events = ctx.details.events;
  if (events.length === 0) {
    return (
      <div className="tab-body history-list">
        <div className="tab-empty">Истории пока нет</div>
      </div>
    );
  }
  return (
    <div className="tab-body history-list">
      {events.map((e) => (
        <div key={e.id} className="history-item">
          <span className="history-icon">
            <EventIcon type={e.eventType} />
          </span>
          <div className="history-main">
            <div className="history-text">{describeEvent(e)}</div>
            <div className="history-meta">
              {actorLabel(e.actorId)} · {formatDateTime(e.at)}
            </div>
          </div>
        </div>
      ))}
    </div>
  );
}

// ---- time entries ----

export interface TimeState {
  editId: string | null;
  minutes: string;
  date: string;
  confirmDeleteId: string | null;
}

export const kInitialTime: TimeState = { editId: null, minutes: "30", date: "", confirmDeleteId: null };

export function TimeTab({ ctx, state: [st, set] }: { ctx: TabContext; state: State<TimeState> }) {
  const entries = ctx.details.entries;

  const saveEdit = async () => {
    if (!st.editId) return;
    let edit: { minutes: number; date: string };
    try {
      edit = readTimeEdit(st.minutes, st.date);
    } catch (message) {
      ctx.setError(errorText(message));
      return;
    }
    const id = st.editId;
    await ctx.runChange(() => BackendApi.updateTime(id, edit.minutes, edit.date));
    // Closed whatever the answer: a failure stays visible in the error line.
    set((s) => (s.editId === id ? { ...s, editId: null } : s));
  };

  const confirmDelete = async () => {
    const id = st.confirmDeleteId;
    set((s) => ({ ...s, confirmDeleteId: null }));
    if (id) await ctx.runChange(() => BackendApi.deleteTime(id));
  };

  return (
    <div className="tab-body time-body">
      <div className="time-summary">
        <span>
          <Clock3 size={12} /> Потрачено: {formatMinutes(ctx.task.spentMinutes)}
        </span>
        <span>План: {ctx.task.plannedMinutes ? formatMinutes(ctx.task.plannedMinutes) : "—"}</span>
      </div>
      <div className="time-actions">
        {TimePresets.map((m) => (
          <button key={m} type="button" onClick={() => void ctx.runChange(() => BackendApi.addTime(ctx.taskId, m))}>
            +{formatMinutes(m)}
          </button>
        ))}
      </div>
      {entries.length === 0 ? (
        <div className="tab-empty">Записей пока нет</div>
      ) : (
        <div className="time-list">
          {entries.map((entry) =>
            st.editId === entry.id ? (
              <div key={entry.id} className="time-edit">
                <input
                  type="number"
                  min={1}
                  max={1440}
                  step={5}
                  aria-label="Минуты"
                  value={st.minutes}
                  onChange={(e) => set((s) => ({ ...s, minutes: e.target.value }))}
                />
                <span>мин</span>
                <input
                  type="date"
                  aria-label="Дата"
                  value={st.date}
                  onChange={(e) => set((s) => ({ ...s, date: e.target.value }))}
                />
                <button type="button" className="time-ok" onClick={() => void saveEdit()}>
                  ОК
                </button>
                <button
                  type="button"
                  className="ghost"
                  aria-label="Отмена"
                  onClick={() => set((s) => ({ ...s, editId: null }))}
                >
                  <X size={12} />
                </button>
              </div>
            ) : (
              <div key={entry.id} className="time-row">
                <span>{formatMinutes(entry.minutes)}</span>
                <span className="time-date">{formatDateKey(entry.entryDate)}</span>
                <span className="time-row-actions">
                  <button
                    type="button"
                    title="Изменить"
                    onClick={() =>
                      set((s) => ({ ...s, editId: entry.id, minutes: String(entry.minutes), date: entry.entryDate }))
                    }
                  >
                    <Pencil size={12} />
                  </button>
                  <button
                    type="button"
                    className="danger"
                    title="Удалить"
                    onClick={() => set((s) => ({ ...s, confirmDeleteId: entry.id }))}
                  >
                    <Trash2 size={12} />
                  </button>
                </span>
              </div>
            ),
          )}
        </div>
      )}
      <ConfirmDialog
        open={st.confirmDeleteId !== null}
        title="Удалить запись времени?"
        message="Запись будет вычтена из потраченного времени."
        onConfirm={() => void confirmDelete()}
        onCancel={() => set((s) => ({ ...s, confirmDeleteId: null }))}
      />
    </div>
  );
}

// ---- repetition ----

export function RepeatTab({ ctx, state: [st, set] }: { ctx: TabContext; state: State<RepeatEditor> }) {
  const save = async () => {
    let rule;
    try {
      rule = buildRule(st);
    } catch (message) {
      ctx.setError(errorText(message));
      return;
    }
    if (rule === null) await ctx.runChange(() => BackendApi.clearRecurrence(ctx.taskId));
    else {
      const chosen = rule;
      await ctx.runChange(() => BackendApi.setRecurrence(ctx.taskId, chosen, ctx.task.dueDate ?? null));
    }
  };

  const next = ctx.details.recurrence?.nextDate;
  return (
    <div className="tab-body repeat-body">
      <label className="repeat-field">
        <span>Повторение</span>
        <select value={st.type} onChange={(e) => set((s) => ({ ...s, type: e.target.value as RepeatType }))}>
          {RepeatTypes.map((t) => (
            <option key={t.value} value={t.value}>
              {t.label}
            </option>
          ))}
        </select>
      </label>
      {st.type === "interval" ? (
        <label className="repeat-field">
          <span>Интервал, дней</span>
          <input
            type="number"
            min={1}
            max={365}
            value={st.intervalText}
            onChange={(e) => set((s) => ({ ...s, intervalText: e.target.value }))}
          />
        </label>
      ) : null}
      {st.type === "monthday" ? (
        <label className="repeat-field">
          <span>День месяца</span>
          <input
            type="number"
            min={1}
            max={31}
            value={st.dayText}
            onChange={(e) => set((s) => ({ ...s, dayText: e.target.value }))}
          />
        </label>
      ) : null}
      {st.type === "weekdays" ? (
        <div className="repeat-weekdays">
          {WeekdayLabels.map((label, day) => (
            <label key={label}>
              <input
                type="checkbox"
                checked={st.weekdays.includes(day)}
                onChange={() => set((s) => ({ ...s, weekdays: toggleWeekday(s.weekdays, day) }))}
              />
              {label}
            </label>
          ))}
        </div>
      ) : null}
      {ctx.details.recurrence && next ? <p className="settings-note">Следующая задача: {formatDateKey(next)}</p> : null}
      <button type="button" className="settings-button primary" onClick={() => void save()}>
        Сохранить повторение
      </button>
    </div>
  );
}
