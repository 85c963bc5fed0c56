// Local calendar dates as "YYYY-MM-DD" keys, the form of due and entry dates. Keys are built from
// local date parts and read by their own parts: "YYYY-MM-DD" handed to Date would be read as UTC
// midnight, which is the previous day west of Greenwich.

export function pad(n: number, width = 2): string {
  return String(n).padStart(width, "0");
}

export function localDateKey(date: Date): string {
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

export function todayDateKey(): string {
  return localDateKey(new Date());
}

/** Today moved by n calendar days (n may be negative). */
export function dateKeyInDays(n: number): string {
  const now = new Date();
  // Noon, so a daylight-saving change can never move the result onto another calendar day.
  return localDateKey(new Date(now.getFullYear(), now.getMonth(), now.getDate() + n, 12));
}

const kKeyPattern = /^(\d{4})-(\d{2})-(\d{2})$/;

export function relativeDateLabel(key: string | null | undefined): string | null {
  if (!key) return null;
  if (key === todayDateKey()) return "сегодня";
  if (key === dateKeyInDays(-1)) return "вчера";
  if (key === dateKeyInDays(1)) return "завтра";
  const parts = kKeyPattern.exec(key);
  if (!parts) return key;
  const [, year, month, day] = parts;
  return year === pad(new Date().getFullYear(), 4) ? `${day}.${month}` : `${day}.${month}.${year}`;
}

/** Keys compare by text in calendar order; an empty key is never overdue. */
export function isOverdue(key: string | null | undefined): boolean {
  return !!key && key < todayDateKey();
}
