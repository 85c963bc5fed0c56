// The main panel's pure helpers: list order, filters, labels, tooltips and the arithmetic of the
// virtual list. Nothing here touches the page or the bridge except `broadcastTaskChange`.
import { broadcastTaskChange as emitTaskChange, PANEL_SOURCE } from "../api/events";
import type { Group, ListMode, Tag, Task, TaskCounters } from "../api/types";
import { dateKeyInDays, pad, relativeDateLabel } from "../look/dates";
import { DuePresets } from "../look/presets";
import { ListModeOptions } from "../look/tables";
import { formatMinutes } from "../look/time";

export const kPanelSourceId = PANEL_SOURCE;
/** One row at font scale 1, without its bottom margin. */
export const kRowHeight = 60;
export const kRowGap = 2;
/** Top margin of the first unpinned row after the pinned ones, at font scale 1. */
export const kPinnedGap = 14;
/** Rows rendered beyond each edge of the viewport. */
export const kOverscan = 8;
export const kDefaultFontSize = 13;

export const ALL_GROUPS = "all";
export const NO_GROUP = "none";
export const kDefaultMode: ListMode = "todayAndEarlier";

/** `task-changed` for one task, marked as the panel's own change. */
export function broadcastTaskChange(taskId: string): Promise<unknown> {
  return emitTaskChange(taskId, kPanelSourceId);
}

export function dueLabel(dateKey: string | null | undefined): string {
  if (!dateKey) return "Без срока";
  for (const preset of DuePresets) {
    if (preset.days !== null && dateKeyInDays(preset.days) === dateKey) return preset.label;
  }
  const label = relativeDateLabel(dateKey);
  if (!label) return "Без срока";
  return label.charAt(0).toUpperCase() + label.slice(1);
}

export function groupInfo(
  groups: readonly Group[],
  groupId: string | null | undefined,
): { name: string; color: string | null } {
  const group = groupId ? groups.find((g) => g.id === groupId) : undefined;
  return group ? { name: group.name, color: group.color } : { name: "Без группы", color: null };
}

/** A stored or edited group filter in its one canonical form: never empty, `all` alone or absent. */
export function readGroupFilter(value: unknown): string[] {
  const raw: unknown[] = Array.isArray(value) ? value : typeof value === "string" ? [value] : [];
  const out: string[] = [];
  for (const entry of raw) {
    if (typeof entry !== "string") continue;
    const id = entry.trim();
    if (!id || out.includes(id)) continue;
    if (id === ALL_GROUPS) return [ALL_GROUPS];
    out.push(id);
  }
  return out.length > 0 ? out : [ALL_GROUPS];
}

export function isAllGroups(filter: readonly string[]): boolean {
  return filter.length === 0 || filter.includes(ALL_GROUPS);
}

export function withoutAll(filter: readonly string[]): string[] {
  return filter.filter((id) => id !== ALL_GROUPS);
}

/** The check box of one entry of the group dropdown: removing the last entry gives all groups. */
export function toggleGroupEntry(filter: readonly string[], entry: string): string[] {
  if (entry === ALL_GROUPS) return [ALL_GROUPS];
  const rest = withoutAll(filter);
  return readGroupFilter(rest.includes(entry) ? rest.filter((id) => id !== entry) : [...rest, entry]);
}

/**
 * The filter cut back to `none` and the groups that still exist, or null when nothing changes.
 * While no group exists at all the filter stays: the groups list may simply not have loaded yet.
 */
export function pruneGroupFilter(filter: readonly string[], groups: readonly Group[]): string[] | null {
  if (isAllGroups(filter) || groups.length === 0) return null;
  const known = new Set(groups.map((g) => g.id));
  const next = readGroupFilter(filter.filter((id) => id === NO_GROUP || known.has(id)));
  return sameList(next, filter) ? null : next;
}

/** The group dropdown's button: its label and the colour of its dot (null for the accent). */
export function groupButton(filter: readonly string[], groups: readonly Group[]): { label: string; color: string | null } {
  if (isAllGroups(filter)) return { label: "Все группы", color: null };
  const ids = withoutAll(filter);
  if (ids.length === 1) {
    if (ids[0] === NO_GROUP) return { label: "Без группы", color: null };
    const group = groups.find((g) => g.id === ids[0]);
    return group ? { label: group.name, color: group.color } : { label: "Все группы", color: null };
  }
  return { label: `Группы: ${ids.length}`, color: null };
}

export function modeLabel(mode: string): string {
  return (ListModeOptions.find((o) => o.id === mode) ?? ListModeOptions.find((o) => o.id === kDefaultMode)!).label;
}

export function modeButtonLabel(modes: readonly string[]): string {
  if (modes.length > 1) return `Режимы: ${modes.length}`;
  return modeLabel(modes[0] ?? kDefaultMode);
}

/** The check box of a list mode: added at the end, removed unless it is the only one left. */
export function toggleMode(modes: readonly ListMode[], mode: ListMode): ListMode[] {
  if (modes.includes(mode)) return modes.length > 1 ? modes.filter((m) => m !== mode) : [...modes];
  return [...modes, mode];
}

/** The stored modes when they are a non-empty list, else the stored single mode. */
export function storedModes(modes: unknown, mode: unknown): ListMode[] {
  if (Array.isArray(modes) && modes.length > 0) return modes as ListMode[];
  return [typeof mode === "string" && mode ? (mode as ListMode) : kDefaultMode];
}

export function emptyListText(searching: boolean, modes: readonly string[]): { title: string; text: string; action: string } {
  if (searching) {
    return { title: "Ничего не найдено", text: "Попробуйте изменить запрос или фильтры.", action: "Сбросить фильтры" };
  }
  const label = modeButtonLabel(modes);
  const title =
    label === "Сегодня" ? "На сегодня пусто" : label === "Сегодня и ранее" ? "На сегодня и ранее пусто" : "Здесь пусто";
  return { title, text: "Добавьте задачу — она появится здесь.", action: "Добавить задачу" };
}

export function chipTextColor(color: string | null | undefined): string {
  const hex = String(color ?? "").trim().replace(/^#/, "");
  if (!/^[0-9a-fA-F]{6}$/.test(hex)) return "#ffffff";
  const r = parseInt(hex.slice(0, 2), 16);
  const g = parseInt(hex.slice(2, 4), 16);
  const b = parseInt(hex.slice(4, 6), 16);
  return (0.299 * r + 0.587 * g + 0.114 * b) / 255 > 0.62 ? "#1d1f23" : "#ffffff";
}

function compareText(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

/** The list order: pinned first, active before done, then by priority, due date and age. */
export function compareVoded(a: Task, b: Task): number {
  if (a.pinned !== b.pinned) return a.pinned ? -1 : 1;
  const aDone = a.status === "done";
  const bDone = b.status === "done";
  if (aDone !== bDone) return aDone ? 1 : -1;
  if (aDone) {
    return (
      compareText(b.completedAt ?? "", a.completedAt ?? "") || compareText(b.createdAt ?? "", a.createdAt ?? "")
    );
  }
  if (a.priority !== b.priority) return b.priority - a.priority;
  if (!!a.dueDate !== !!b.dueDate) return a.dueDate ? -1 : 1;
  return compareText(a.dueDate ?? "", b.dueDate ?? "") || compareText(a.createdAt ?? "", b.createdAt ?? "");
}

/**
 * One list from the answers of several list modes: a task returned by several modes appears once,
 * at its first place, as the object of the last mode that returned it; then sorted.
 */
export function mergeModeAnswers(answers: readonly (readonly Task[])[]): Task[] {
  const byId = new Map<string, Task>();
  for (const list of answers) for (const task of list) byId.set(task.id, task);
  return [...byId.values()].sort(compareVoded);
}

/** The rows on screen: the loaded tasks plus the kept done ones that the reload no longer returns. */
export function displayedRows(tasks: readonly Task[], keptDone: readonly Task[]): Task[] {
  const ids = new Set(tasks.map((t) => t.id));
  return [...tasks, ...keptDone.filter((t) => !ids.has(t.id))].sort(compareVoded);
}

export function percentOf(done: number, total: number): number {
  return total > 0 ? Math.round((done / total) * 100) : 0;
}

export function checklistTooltip(task: Task): string {
  return (
    `Чеклист: ${percentOf(task.checklistDoneWeight, task.checklistTotalWeight)}% — выполнено ` +
    `${task.checklistDone} из ${task.checklistTotal} пунктов, вес ${task.checklistDoneWeight} из ` +
    `${task.checklistTotalWeight}. Нажмите, чтобы открыть список.`
  );
}

const kDayMs = 86_400_000;

export function ageDays(timestamp: string | null | undefined, now: number = Date.now()): number {
  const t = Date.parse(String(timestamp ?? ""));
  if (!Number.isFinite(t)) return 0;
  return Math.max(0, Math.floor((now - t) / kDayMs));
}

/**
 * Local date and time as the Russian locale writes them, such as 01.03.2025, 11:00; an unreadable
 * timestamp comes back unchanged. Built from the date's own parts: the locale's date formatter
 * costs more than ten milliseconds on its first use, which would fall on the panel's first rows.
 */
export function formatDateTime(timestamp: string): string {
  const t = Date.parse(timestamp);
  if (!Number.isFinite(t)) return timestamp;
  // Read per call, so a change of the system's time zone shows at once.
  const d = new Date(t);
  return `${pad(d.getDate())}.${pad(d.getMonth() + 1)}.${pad(d.getFullYear(), 4)}, ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

export function pluralRu(n: number, one: string, few: string, many: string): string {
  const m = Math.abs(n) % 100;
  if (m >= 11 && m <= 14) return many;
  if (m % 10 === 1) return one;
  if (m % 10 >= 2 && m % 10 <= 4) return few;
  return many;
}

export function rowTooltip(task: Task, now: number = Date.now()): string {
  const age = ageDays(task.createdAt, now);
  const moves =
    task.dueMoves > 0
      ? `переносился срок ${task.dueMoves} ${pluralRu(task.dueMoves, "раз", "раза", "раз")}`
      : "срок не переносился";
  return (
    `${task.title}\nЗадача создана ${formatDateTime(task.createdAt)}, ${age} ` +
    `${pluralRu(age, "день", "дня", "дней")} назад, ${moves}`
  );
}

function timeParts(task: Task): { before: number; today: number } {
  const today = task.spentTodayMinutes;
  return { before: Math.max(0, task.spentMinutes - today), today };
}

/** The time figure under the due label: spent before today and today. */
export function timeFigure(task: Task): string {
  const { before, today } = timeParts(task);
  if (before > 0 && today > 0) return `${formatMinutes(before)} + ${formatMinutes(today)}`;
  if (before > 0) return formatMinutes(before);
  if (today > 0) return formatMinutes(today);
  return "0";
}

export function timeTooltip(task: Task): string {
  const { before, today } = timeParts(task);
  const spent = task.spentMinutes;
  const plan = task.plannedMinutes;
  const lines = [
    `Потрачено ранее: ${formatMinutes(before)}`,
    `Потрачено сегодня: ${formatMinutes(today)}`,
    `Потрачено всего: ${formatMinutes(spent)}`,
  ];
  if (plan) {
    lines.push(`Запланировано: ${formatMinutes(plan)}`);
    if (plan > spent) lines.push(`Осталось до плана: ${formatMinutes(plan - spent)}`);
    else if (plan === spent) lines.push("План выполнен");
    else lines.push(`Сверх плана: ${formatMinutes(spent - plan)}`);
  } else {
    lines.push("План не задан");
  }
  lines.push("ЛКМ — добавить время");
  return lines.join("\n");
}

export interface VirtualWindow {
  pitch: number;
  gap: number;
  /** Index of the row that carries the divider, or -1 without one. */
  dividerIndex: number;
  total: number;
  start: number;
  end: number;
  /** Top of the block of rendered rows. */
  offset: number;
}

/**
 * Which rows to render for a scroll position. Every row is one pitch high; the one divider adds
 * its gap above the first unpinned row, so no row needs measuring.
 */
export function virtualWindow(
  pinned: readonly boolean[],
  fontSize: number,
  viewportTop: number,
  viewportHeight: number,
): VirtualWindow {
  const rows = pinned.length;
  const scale = fontSize / kDefaultFontSize;
  const pitch = kRowHeight * scale + kRowGap;
  const firstUnpinned = pinned.indexOf(false);
  const hasDivider = firstUnpinned > 0;
  // The divider's top margin collapses with the bottom margin of the row above it.
  const gap = hasDivider ? Math.max(0, kPinnedGap * scale - kRowGap) : 0;
  const dividerTop = hasDivider ? firstUnpinned * pitch + gap : 0;
  const total = rows * pitch + gap;
  const top = Math.min(viewportTop, Math.max(0, total - viewportHeight));
  const toRows = (y: number) => (hasDivider && y > dividerTop ? y - gap : y);
  const start = Math.max(0, Math.floor(toRows(top) / pitch) - kOverscan);
  const end = Math.min(rows, Math.ceil(toRows(top + viewportHeight) / pitch) + kOverscan);
  const offset = start * pitch + (hasDivider && start > firstUnpinned ? gap : 0);
  return { pitch, gap, dividerIndex: hasDivider ? firstUnpinned : -1, total, start, end, offset };
}

export interface Selection {
  ids: ReadonlySet<string>;
  anchor: string | null;
}

/** Ctrl or Meta click: toggles the row; the anchor follows the first row still selected. */
export function ctrlSelect(sel: Selection, id: string, order: readonly string[]): Selection {
  const ids = new Set(sel.ids);
  if (ids.has(id)) {
    ids.delete(id);
    let anchor = sel.anchor;
    if (anchor === id) anchor = order.find((x) => ids.has(x)) ?? null;
    return { ids, anchor };
  }
  ids.add(id);
  const anchor = sel.anchor === null || !ids.has(sel.anchor) ? id : sel.anchor;
  return { ids, anchor };
}

/** Shift click: exactly the rows from the anchor to the clicked row. */
export function shiftSelect(sel: Selection, id: string, order: readonly string[]): Selection {
  const to = order.indexOf(id);
  const from = sel.anchor === null ? -1 : order.indexOf(sel.anchor);
  if (from < 0) return { ids: new Set(to < 0 ? [] : [id]), anchor: id };
  const [lo, hi] = from <= to ? [from, to] : [to, from];
  return { ids: new Set(order.slice(lo, hi + 1)), anchor: sel.anchor };
}

/** Ctrl+A: every displayed task that is not pinned. */
export function selectAllUnpinned(rows: readonly Task[]): Selection {
  return { ids: new Set(rows.filter((t) => !t.pinned).map((t) => t.id)), anchor: null };
}

/** The selection without the rows that are gone, or null when nothing had to go. */
export function pruneSelection(sel: Selection, present: ReadonlySet<string>): Selection | null {
  let gone = false;
  for (const id of sel.ids) if (!present.has(id)) gone = true;
  if (!gone) return null;
  const ids = new Set([...sel.ids].filter((id) => present.has(id)));
  return { ids, anchor: sel.anchor !== null && present.has(sel.anchor) ? sel.anchor : null };
}

/** The midnight timer: just past the start of the next local day, never sooner than a second. */
export function msUntilNextMidnight(now: Date = new Date()): number {
  const next = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1);
  return Math.max(1000, next.getTime() - now.getTime() + 500);
}

/** What Escape does, the first that applies. */
export type EscapeStep =
  | "dialog"
  | "batchOrSheet"
  | "composerDue"
  | "search"
  | "bulkMenu"
  | "popups"
  | "selection"
  | "hide";

export interface EscapeState {
  confirmOpen: boolean;
  batchOrSheetOpen: boolean;
  composerDueOpen: boolean;
  searchOpen: boolean;
  bulkMenuOpen: boolean;
  /** The row menu, a dropdown, the checklist popup or the tag panel is open, or the composer is expanded. */
  popupOpen: boolean;
  hasSelection: boolean;
}

export function escapeStep(s: EscapeState): EscapeStep {
  if (s.confirmOpen) return "dialog";
  if (s.batchOrSheetOpen) return "batchOrSheet";
  if (s.composerDueOpen) return "composerDue";
  if (s.searchOpen) return "search";
  if (s.bulkMenuOpen) return "bulkMenu";
  if (s.popupOpen) return "popups";
  if (s.hasSelection) return "selection";
  return "hide";
}

/** Ctrl or Meta with a letter, by the physical key too, so a Cyrillic layout works as well. */
export function isShortcut(e: { key: string; code: string; ctrlKey: boolean; metaKey: boolean }, letter: "f" | "a"): boolean {
  if (!e.ctrlKey && !e.metaKey) return false;
  return e.code === `Key${letter.toUpperCase()}` || e.key.toLowerCase() === letter;
}

export function sameList(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((x, i) => x === b[i]);
}

export interface ListData {
  groups: Group[];
  tags: Tag[];
  counters: TaskCounters;
  tasks: Task[];
  /** The list modes' answers that `tasks` was merged from. */
  answers: readonly (readonly Task[])[];
}

export interface ListQuery {
  modes: readonly string[];
  groupFilter: readonly string[];
  search: string;
  tagIds: readonly string[];
}

export interface ListSource {
  groups(): Promise<Group[]>;
  tags(): Promise<Tag[]>;
  counters(): Promise<TaskCounters>;
  voded(query: { mode: string; groupIds: string[]; search: string | null; tagIds: string[] | null }): Promise<Task[]>;
}

/**
 * One reload's requests: groups, tags and counters together, then every chosen mode together,
 * each with the same filters; the answers merged into one sorted list. When every answer is the
 * very one the last reload merged (the bridge hands an unchanged answer back as the same value),
 * the last list is kept, so the page renders nothing anew.
 */
export async function fetchList(api: ListSource, q: ListQuery, last?: ListData): Promise<ListData> {
  const [groups, tags, counters] = await Promise.all([api.groups(), api.tags(), api.counters()]);
  const search = q.search.trim() || null;
  const tagIds = q.tagIds.length > 0 ? [...q.tagIds] : null;
  const answers = await Promise.all(
    q.modes.map((mode) => api.voded({ mode, groupIds: [...q.groupFilter], search, tagIds })),
  );
  const unchanged = last && last.answers.length === answers.length && answers.every((a, i) => a === last.answers[i]);
  return { groups, tags, counters, tasks: unchanged ? last.tasks : mergeModeAnswers(answers), answers };
}
