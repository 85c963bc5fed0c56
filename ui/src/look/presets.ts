// Quick choices offered wherever a due date or a time entry is set: the card, the composer,
// the row menus and the bulk bar all show the same ones in the same order.

export interface DuePreset {
  label: string;
  /** Days from today; null clears the due date. */
  days: number | null;
}

/** The clearing choice always comes last, so menus can show it apart from the dates. */
export const DuePresets: readonly DuePreset[] = [
  { label: "Вчера", days: -1 },
  { label: "Сегодня", days: 0 },
  { label: "Завтра", days: 1 },
  { label: "След. неделя", days: 7 },
  { label: "Две недели", days: 14 },
  { label: "Месяц", days: 30 },
  { label: "Убрать срок", days: null },
];

/** Quick time entries, in minutes. */
export const TimePresets: readonly number[] = [15, 30, 60, 120, 240];
