// The arithmetic and texts of the panel's bulk bar, row menus, checklist pop-up and edge resizer,
// kept apart from the components so that placement, the bulk loop and the width rule can be
// checked without a page.
import type { Task } from "../api/types";
import { priorityStyle } from "../look/tables";
import { formatMinutes, splitMinutes, type MinutesShare } from "../look/time";
import { pluralRu } from "./helpers";

export interface BulkSets {
  selected: Task[];
  activeSelected: Task[];
  doneSelected: Task[];
}

/** The selected rows in display order, and those of them that are active or done. */
export function bulkSets(rows: readonly Task[], ids: ReadonlySet<string>): BulkSets {
  const selected = rows.filter((t) => ids.has(t.id));
  return {
    selected,
    activeSelected: selected.filter((t) => t.status === "active"),
    doneSelected: selected.filter((t) => t.status === "done"),
  };
}

export interface BulkButtonState {
  due: boolean;
  priority: boolean;
  time: boolean;
  remove: boolean;
  reopen: boolean;
  complete: boolean;
}

export function bulkButtons(sets: BulkSets, busy: boolean): BulkButtonState {
  const active = !busy && sets.activeSelected.length > 0;
  return {
    due: active,
    priority: active,
    time: active,
    remove: !busy && sets.selected.length > 0,
    reopen: !busy && sets.doneSelected.length > 0,
    complete: active,
  };
}

interface Box {
  left: number;
  top: number;
  bottom: number;
}

/** The bulk menu opens above its button: its left edge and the distance of its bottom from the window's bottom. */
export function bulkMenuPlace(button: Box, winWidth: number, winHeight: number): { x: number; bottom: number } {
  return {
    x: Math.max(8, Math.min(button.left, winWidth - 220)),
    bottom: Math.max(8, winHeight - button.top + 6),
  };
}

/** The row menu's corner, moved inside the window. */
export function rowMenuPlace(x: number, y: number, winWidth: number, winHeight: number): { left: number; top: number } {
  return { left: Math.min(x, winWidth - 190), top: Math.min(y, winHeight - 300) };
}

/** Where the time button's menu opens, under the button. */
export function timeMenuPoint(button: Box, winWidth: number, winHeight: number): { x: number; y: number } {
  return { x: Math.min(button.left, winWidth - 190), y: Math.min(button.bottom + 4, winHeight - 230) };
}

/** The checklist pop-up under its pill, at least 8 px inside the window. */
export function checklistPlace(pill: Box, winWidth: number, winHeight: number): { x: number; y: number } {
  return {
    x: Math.max(8, Math.min(pill.left, winWidth - 268)),
    y: Math.max(8, Math.min(pill.bottom + 4, winHeight - 260)),
  };
}

/** The index that ArrowDown/ArrowUp/Home/End move the focus to among `count` buttons, or null for other keys. */
export function menuKeyTarget(key: string, current: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case "ArrowDown":
      return current < 0 ? 0 : (current + 1) % count;
    case "ArrowUp":
      return current < 0 ? count - 1 : (current - 1 + count) % count;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return null;
  }
}

export const kMinutesTooFew = "Укажите количество минут больше нуля";
export const kMinutesTooMany = "За раз можно добавить не больше 24 часов (1440 мин)";

/** The whole minutes of a bulk time entry, or the text that refuses it. */
export function checkBulkMinutes(value: number | string): { minutes: number } | { error: string } {
  const n = typeof value === "number" ? value : value.trim() === "" ? NaN : Number(value);
  const m = Math.trunc(n);
  if (!Number.isFinite(m) || m < 1) return { error: kMinutesTooFew };
  if (m > 1440) return { error: kMinutesTooMany };
  return { minutes: m };
}

/** The shares of a bulk time entry over the active selected tasks, in their order. */
export function bulkShares(active: readonly Task[], minutes: number): MinutesShare[] {
  return splitMinutes(
    active.map((t) => ({ id: t.id, plannedMinutes: t.plannedMinutes })),
    minutes,
  );
}

const tasksWord = (n: number) => `${n} ${pluralRu(n, "задача", "задачи", "задач")}`;

export function priorityToast(priority: number, n: number): string {
  const style = priorityStyle(priority);
  const label = style.value === priority ? style.label : String(priority);
  return `Приоритет «${label}»: ${tasksWord(n)}`;
}

export function dueToast(n: number): string {
  return `Срок изменён: ${tasksWord(n)}`;
}

export function timeToast(shares: readonly MinutesShare[]): string {
  const sum = shares.reduce((a, s) => a + s.minutes, 0);
  const n = shares.length;
  return `Добавлено ${formatMinutes(sum)} на ${n} ${pluralRu(n, "задачу", "задачи", "задач")}`;
}

export function statusToast(status: "done" | "active", n: number): string {
  return `${status === "done" ? "Завершено" : "Возвращено"}: ${tasksWord(n)}`;
}

export function deletedToast(n: number): string {
  return n === 1 ? "Задача удалена" : `Удалено: ${tasksWord(n)}`;
}

const kRestoreHint = "можно будет восстановить в настройках, раздел «Удалённые».";

export function deleteConfirmTexts(tasks: readonly { title: string }[]): { title: string; message: string } {
  if (tasks.length === 1) return { title: "Удалить задачу?", message: `«${tasks[0].title}» ${kRestoreHint}` };
  const n = tasks.length;
  return {
    title: `Удалить выбранные задачи (${n})?`,
    message: `Выбранные задачи (${n}) ${kRestoreHint}`,
  };
}

/**
 * Runs `step` for each item strictly one after another. The first failure stops the loop: the
 * items before it stay changed and the failure is handed back.
 */
export async function runInOrder<T>(
  items: readonly T[],
  step: (item: T) => Promise<unknown>,
): Promise<{ done: T[]; error?: unknown; failed: boolean }> {
  const done: T[] = [];
  for (const item of items) {
    try {
      await step(item);
    } catch (error) {
      return { done, error, failed: true };
    }
    done.push(item);
  }
  return { done, failed: false };
}

export interface BulkDeps<R> {
  setBusy: (busy: boolean) => void;
  reload: () => Promise<unknown>;
  broadcast: (taskId: string) => Promise<unknown>;
  showError: (error: unknown) => void;
  showToast: (toast: R) => void;
}

/**
 * One bulk action: the tasks are changed one after another under the busy flag; only a loop that
 * went through is followed by `after` (local bookkeeping and the toast to show), the reload, one
 * broadcast per task and the toast. The busy flag is cleared in every case.
 */
export async function runBulkAction<T extends { id: string }, R>(
  tasks: readonly T[],
  step: (task: T) => Promise<unknown>,
  after: (done: T[]) => R,
  deps: BulkDeps<R>,
): Promise<void> {
  deps.setBusy(true);
  try {
    const result = await runInOrder(tasks, step);
    if (result.failed) {
      deps.showError(result.error);
      return;
    }
    const toast = after(result.done);
    await deps.reload();
    for (const t of result.done) await deps.broadcast(t.id);
    deps.showToast(toast);
  } catch (e) {
    deps.showError(e);
  } finally {
    deps.setBusy(false);
  }
}

export const kMinPanelWidth = 320;
export const kMaxPanelWidth = 600;

/** The panel width while dragging: towards the screen's middle widens, clamped to 320..600. */
export function dragWidth(startWidth: number, startX: number, x: number, edge: "left" | "right"): number {
  const delta = edge === "right" ? startX - x : x - startX;
  return Math.min(kMaxPanelWidth, Math.max(kMinPanelWidth, Math.round(startWidth + delta)));
}
