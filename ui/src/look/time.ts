// Durations as the interface writes and reads them.

/** 1505 → "1д 1ч 5м"; nothing positive → "0м", or "" when `emptyWhenZero`. */
export function formatMinutes(minutes: unknown, emptyWhenZero = false): string {
  const none = emptyWhenZero ? "" : "0м";
  if (typeof minutes !== "number" || !Number.isFinite(minutes) || minutes <= 0) return none;
  const total = Math.round(minutes);
  if (total === 0) return none;
  const days = Math.floor(total / 1440);
  const hours = Math.floor((total % 1440) / 60);
  const rest = total % 60;
  const parts: string[] = [];
  if (days) parts.push(`${days}д`);
  if (hours) parts.push(`${hours}ч`);
  if (rest) parts.push(`${rest}м`);
  return parts.join(" ");
}

/** Hours typed by the user ("1,5", "2.25ч") to whole minutes; null for anything not above 0. */
export function parseHours(text: string): number | null {
  const hours = parseFloat(String(text).replace(",", "."));
  if (!Number.isFinite(hours) || hours <= 0) return null;
  return Math.round(hours * 60);
}

/** Minutes as hours for an input field: 120 → "2", 90 → "1.5"; "" for none. */
export function formatHours(minutes: number | null | undefined): string {
  if (typeof minutes !== "number" || !Number.isFinite(minutes) || minutes <= 0) return "";
  const hours = minutes / 60;
  if (Number.isInteger(hours)) return String(hours);
  return (Math.round(hours * 10) / 10).toFixed(1);
}

export interface MinutesShare {
  taskId: string;
  minutes: number;
}

/**
 * Splits a whole number of minutes over tasks in proportion to their planned minutes (evenly when
 * none has a plan), handing the minutes lost to rounding down to the largest remainders, so the
 * shares always add up to the whole.
 */
export function splitMinutes(
  tasks: readonly { id: string; plannedMinutes?: number | null }[],
  minutes: number,
): MinutesShare[] {
  const n = Math.floor(minutes);
  if (tasks.length === 0 || !(n > 0)) return [];
  let weights = tasks.map((t) =>
    typeof t.plannedMinutes === "number" && t.plannedMinutes > 0 ? t.plannedMinutes : 0,
  );
  if (!weights.some((w) => w > 0)) weights = tasks.map(() => 1);
  const total = weights.reduce((a, b) => a + b, 0);
  if (!(total > 0)) return [];

  const exact = weights.map((w) => (w / total) * n);
  const allotted = exact.map((e) => Math.floor(e));
  let remainder = n - allotted.reduce((a, b) => a + b, 0);
  const order = tasks
    .map((_, i) => i)
    .filter((i) => weights[i] > 0)
    .sort((a, b) => exact[b] - allotted[b] - (exact[a] - allotted[a]) || a - b);
  for (let k = 0; remainder > 0 && order.length > 0; k = (k + 1) % order.length, remainder--) {
    allotted[order[k]] += 1;
  }
  return tasks.map((t, i) => ({ taskId: t.id, minutes: allotted[i] })).filter((s) => s.minutes > 0);
}
