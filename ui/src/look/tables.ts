// The shared tables of the interface, in the order every drop-down, menu and select shows them.
import type { ListMode } from "../api/types";

export interface ListModeOption {
  id: ListMode;
  label: string;
}

export const ListModeOptions: readonly ListModeOption[] = [
  { id: "overdue", label: "Просроченные" },
  { id: "yesterday", label: "Вчера" },
  { id: "todayAndEarlier", label: "Сегодня и ранее" },
  { id: "today", label: "Сегодня" },
  { id: "tomorrow", label: "Завтра" },
  { id: "thisWeek", label: "На этой неделе" },
  { id: "nextWeek", label: "На следующей неделе" },
  { id: "future", label: "В будущем" },
  { id: "noDue", label: "Без срока" },
  { id: "allActive", label: "Все активные" },
  { id: "completed", label: "Завершённые" },
];

export interface PriorityStyle {
  value: number;
  label: string;
  accent: string;
  /** The accent at alpha 0.12. */
  soft: string;
}

/** From the highest level down. */
export const PriorityStyles: readonly PriorityStyle[] = [
  { value: 5, label: "Критический", accent: "#D64545", soft: "rgba(214,69,69,0.12)" },
  { value: 4, label: "Срочный", accent: "#E06A1B", soft: "rgba(224,106,27,0.12)" },
  { value: 3, label: "Высокий", accent: "#C99A16", soft: "rgba(201,154,22,0.12)" },
  { value: 2, label: "Обычный", accent: "#4C7DF0", soft: "rgba(76,125,240,0.12)" },
  { value: 1, label: "Низкий", accent: "#9AA0A6", soft: "rgba(154,160,166,0.12)" },
];

const kNormalPriority = PriorityStyles.find((p) => p.value === 2)!;

/** The row of exactly that value; anything else (a number given as text too) is the normal level. */
export function priorityStyle(value: unknown): PriorityStyle {
  return PriorityStyles.find((p) => p.value === value) ?? kNormalPriority;
}

export const FontFamilies: readonly string[] = [
  "Segoe UI",
  "Segoe UI Variable Text",
  "Arial",
  "Calibri",
  "Candara",
  "Consolas",
  "Courier New",
  "Georgia",
  "Tahoma",
  "Times New Roman",
  "Trebuchet MS",
  "Verdana",
];

/** Colours offered for new groups and tags. */
export const ColorPalette: readonly string[] = [
  "#6D5DF6",
  "#4C7DF0",
  "#2B9FD8",
  "#2E9E8F",
  "#2F9E44",
  "#7A9A2E",
  "#C99A16",
  "#E06A1B",
  "#D64545",
  "#D6336C",
  "#9C36B5",
  "#8B5E3C",
  "#6B7280",
];
