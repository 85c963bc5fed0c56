// The task card's pure rules: tab choice, date and time fields, checklist arithmetic, history texts,
// time-entry and repetition editors. The components only wire these to state and commands.
import type { ChecklistItem, Comment, Recurrence, RecurrenceRule, TaskEvent, TimeEntry } from "../api/types";
import { pad } from "../look/dates";

export const CardTabIds = ["content", "checklist", "comments", "history", "time", "repeat"] as const;
export type CardTabId = (typeof CardTabIds)[number];

export function isCardTab(value: unknown): value is CardTabId {
  return typeof value === "string" && (CardTabIds as readonly string[]).includes(value);
}

export const kWeightMin = 1;
export const kWeightMax = 1000;
export const WeekdayLabels: readonly string[] = ["Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"];

/** The tab on show: the one chosen, else the checklist when the task has items, else the content. */
export function activeTab(chosen: CardTabId | null, checklistCount: number): CardTabId {
  if (chosen) return chosen;
  return checklistCount > 0 ? "checklist" : "content";
}

/** The neighbouring tab for Tab (forward) and Shift+Tab, wrapping round. */
export function cycleTab(current: CardTabId, backwards: boolean): CardTabId {
  const at = CardTabIds.indexOf(current);
  const n = CardTabIds.length;
  return CardTabIds[(at + (backwards ? n - 1 : 1)) % n];
}

export interface TabCounts {
  checklist: ChecklistItem[];
  comments: Comment[];
  events: TaskEvent[];
  entries: TimeEntry[];
}

/** The strip's labels; the repeat tab's icon is drawn by the component in front of its label. */
export function tabLabel(tab: CardTabId, counts: TabCounts): string {
  switch (tab) {
    case "content":
      return "Содержание";
    case "checklist": {
      const items = counts.checklist;
      if (items.length === 0) return "Чеклист";
      return `Чеклист (${items.filter((i) => i.done).length}/${items.length})`;
    }
    case "comments":
      return `Комментарии (${counts.comments.length})`;
    case "history":
      return `История (${counts.events.length})`;
    case "time":
      return `Время (${counts.entries.length})`;
    case "repeat":
      return " Повтор";
  }
}

// ---- title and save label ----

/** A title is worth saving when, trimmed, it is not empty and differs from the saved one. */
export function titleChanged(titleText: string, savedTitle: string): boolean {
  const trimmed = titleText.trim();
  return trimmed !== "" && trimmed !== savedTitle;
}

export type SaveState = "saved" | "saving" | "error";

export function saveLabel(state: SaveState, dirty: boolean): string {
  if (state === "saving") return "Сохранение…";
  if (state === "error") return "Ошибка сохранения";
  return dirty ? "Есть изменения" : "Сохранено";
}

/**
 * Whether a reload may put the new title into the field: not while the user is in the field, and
 * not over a typed title that differs from the one saved before the reload.
 */
export function keepTypedTitle(titleText: string, previousSaved: string, focused: boolean): boolean {
  if (focused) return true;
  return titleText.trim() !== "" && titleText !== previousSaved;
}

// ---- local dates and times ----


/** An instant as the local "YYYY-MM-DDTHH:MM" of a datetime-local field. */
export function toDateTimeInput(timestamp: string): string {
  const date = new Date(timestamp);
  if (Number.isNaN(date.getTime())) return timestamp.slice(0, 16);
  return (
    `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}` +
    `T${pad(date.getHours())}:${pad(date.getMinutes())}`
  );
}

/** A datetime-local value, read as local time, as UTC ISO 8601 with milliseconds. */
export function toIsoTimestamp(value: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2}))?/.exec(value);
  const date = m
    ? new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), Number(m[4]), Number(m[5]), Number(m[6] ?? 0))
    : new Date(value);
  if (m) date.setFullYear(Number(m[1]));
  return date.toISOString();
}

/** The current local minute, the upper bound of the creation-time field. */
export function nowDateTimeInput(): string {
  return toDateTimeInput(new Date().toISOString());
}

const kDateKey = /^(\d{4})-(\d{2})-(\d{2})$/;

/** A "YYYY-MM-DD" key as DD.MM.YYYY; other text as it is. */
export function formatDateKey(key: string): string {
  const m = kDateKey.exec(key);
  return m ? `${m[3]}.${m[2]}.${m[1]}` : key;
}

/** An instant as the local DD.MM.YYYY, HH:MM:SS; unreadable text as it is. */
export function formatDateTime(timestamp: string): string {
  const d = new Date(timestamp);
  if (Number.isNaN(d.getTime())) return timestamp;
  return (
    `${pad(d.getDate())}.${pad(d.getMonth() + 1)}.${pad(d.getFullYear(), 4)}, ` +
    `${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`
  );
}

// ---- checklist ----

export const kWeightMessage = `Вес пункта должен быть целым числом от ${kWeightMin} до ${kWeightMax}`;

/** The weight field's text as a whole number within bounds; throws the message otherwise. */
export function parseWeight(text: string): number {
  const value = text.trim() === "" ? Number.NaN : Number(text);
  if (!Number.isInteger(value) || value < kWeightMin || value > kWeightMax) throw kWeightMessage;
  return value;
}

export const kMaxChecklistLines = 500;
const kMaxLineLength = 500;

/** Pasted or clipboard text as checklist lines; throws the message when there are none or too many. */
export function checklistLines(text: string): string[] {
  const lines = text
    .split("\n")
    .map((line) => line.trim().replace(/^[-*•]\s*/u, "").trim())
    .filter((line) => line !== "")
    .map((line) => Array.from(line).slice(0, kMaxLineLength).join(""));
  if (lines.length === 0) throw "В буфере нет строк для пунктов чеклиста";
  if (lines.length > kMaxChecklistLines) throw "За один раз можно добавить не больше 500 пунктов";
  return lines;
}

export interface ChecklistProgress {
  percent: number;
  done: number;
  total: number;
}

/** Progress by weight, rounded half up; 0 when the items weigh nothing. */
export function checklistProgress(items: readonly ChecklistItem[]): ChecklistProgress {
  let doneWeight = 0;
  let totalWeight = 0;
  for (const item of items) {
    totalWeight += item.weight;
    if (item.done) doneWeight += item.weight;
  }
  const percent = totalWeight > 0 ? Math.floor((doneWeight / totalWeight) * 100 + 0.5) : 0;
  return { percent, done: items.filter((i) => i.done).length, total: items.length };
}

/** The order after moving one item a place up (-1) or down (+1); null when it cannot move. */
export function moveByOne(ids: readonly string[], id: string, step: -1 | 1): string[] | null {
  const at = ids.indexOf(id);
  const to = at + step;
  if (at < 0 || to < 0 || to >= ids.length) return null;
  const next = [...ids];
  [next[at], next[to]] = [next[to], next[at]];
  return next;
}

export type DropSide = "before" | "after";

/** The order after dropping `dragged` on `target`; null when nothing would change. */
export function dropOrder(ids: readonly string[], dragged: string, target: string, side: DropSide): string[] | null {
  if (dragged === target || !ids.includes(dragged) || !ids.includes(target)) return null;
  const rest = ids.filter((id) => id !== dragged);
  const at = rest.indexOf(target) + (side === "after" ? 1 : 0);
  const next = [...rest.slice(0, at), dragged, ...rest.slice(at)];
  return next.every((id, i) => id === ids[i]) ? null : next;
}

/** The checklist tab's edit state: the add row, the row being edited, and the drag under way. */
export interface ChecklistState {
  newText: string;
  newWeight: string;
  editId: string | null;
  editText: string;
  editWeight: string;
  dragId: string | null;
  drop: { id: string; side: DropSide } | null;
}

// ---- history ----

export function actorLabel(id: string): string {
  return id === "local" ? "Вы" : id;
}

export function formatEventValue(type: string, value: string | null | undefined): string {
  if (value === null || value === undefined || value === "") return "—";
  if (type === "due" && kDateKey.test(value)) return formatDateKey(value);
  return value;
}

export function describeEvent(event: Pick<TaskEvent, "eventType" | "oldValue" | "newValue">): string {
  const type = event.eventType;
  const change = (label: string) =>
    `${label}: ${formatEventValue(type, event.oldValue)} → ${formatEventValue(type, event.newValue)}`;
  switch (type) {
    case "created":
      return "Создана";
    case "completed":
      return "Закрыта";
    case "reopened":
      return "Возвращена";
    case "priority":
      return change("Приоритет");
    case "due":
      return change("Срок");
    case "group":
      return change("Группа");
    case "created_at": {
      const time = (v: string | null) => (v ? formatDateTime(v) : "—");
      return `Создана: ${time(event.oldValue)} → ${time(event.newValue)}`;
    }
    case "tags":
      return `Теги: ${event.newValue ?? ""}`;
    case "pinned":
      return event.newValue === "да" ? "Закреплена" : "Откреплена";
    default:
      return type;
  }
}

// ---- time entries ----

/** The edited minutes as a whole number, or the message that stops the edit. */
export function readTimeEdit(minutesText: string, date: string): { minutes: number; date: string } {
  const minutes = minutesText.trim() === "" ? Number.NaN : Number(minutesText);
  if (!Number.isFinite(minutes) || minutes <= 0 || minutes > 1440) throw "Время должно быть от 1 минуты до 24 часов";
  if (date === "") throw "Укажите дату";
  return { minutes: Math.round(minutes), date };
}

// ---- repetition ----

export type RepeatType = "none" | "interval" | "workdays" | "monthday" | "weekdays";

export const RepeatTypes: readonly { value: RepeatType; label: string }[] = [
  { value: "none", label: "Не повторять" },
  { value: "interval", label: "Каждые N дней" },
  { value: "workdays", label: "Рабочие дни" },
  { value: "monthday", label: "День месяца" },
  { value: "weekdays", label: "Дни недели" },
];

export interface RepeatEditor {
  type: RepeatType;
  intervalText: string;
  dayText: string;
  weekdays: number[];
}

export const kInitialRepeat: RepeatEditor = { type: "none", intervalText: "1", dayText: "1", weekdays: [0] };

/** The editor after the stored rule changed: the rule's fields replace the editor's. */
export function repeatFromRecurrence(editor: RepeatEditor, recurrence: Recurrence | null): RepeatEditor {
  if (!recurrence) return { ...editor, type: "none" };
  const rule = recurrence.rule as Record<string, unknown>;
  const type = RepeatTypes.some((t) => t.value === rule.type) ? (rule.type as RepeatType) : "none";
  const next: RepeatEditor = { ...editor, type };
  if (type === "interval" && rule.days !== undefined) next.intervalText = String(rule.days);
  if (type === "monthday" && rule.day !== undefined) next.dayText = String(rule.day);
  if (type === "weekdays" && Array.isArray(rule.days)) next.weekdays = rule.days.filter((d) => typeof d === "number");
  return next;
}

export function toggleWeekday(days: readonly number[], day: number): number[] {
  return days.includes(day) ? days.filter((d) => d !== day) : [...days, day].sort((a, b) => a - b);
}

// An empty, zero or unreadable field counts as 1; the rest is held within bounds without rounding.
function boundedNumber(text: string, max: number): number {
  const value = Number(text);
  if (text.trim() === "" || !Number.isFinite(value) || value === 0) return 1;
  return Math.min(max, Math.max(1, value));
}

/** The rule to store, or null to remove it; throws the message when no weekday is ticked. */
export function buildRule(editor: RepeatEditor): RecurrenceRule | null {
  switch (editor.type) {
    case "none":
      return null;
    case "interval":
      return { type: "interval", days: boundedNumber(editor.intervalText, 365) };
    case "workdays":
      return { type: "workdays" };
    case "monthday":
      return { type: "monthday", day: boundedNumber(editor.dayText, 31) };
    case "weekdays":
      if (editor.weekdays.length === 0) throw "Выберите хотя бы один день недели";
      return { type: "weekdays", days: [...editor.weekdays].sort((a, b) => a - b) };
  }
}
