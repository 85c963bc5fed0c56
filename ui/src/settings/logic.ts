// The settings screen's decisions that need no page: its tables, the hot-key grammar of the capture
// field, the arguments its commands carry and the texts of the report and trash rows.
import type { DeletedTask, FontSettings, Group, Settings, ThemeName, TimeReportRow } from "../api/types";
import { localDateKey } from "../look/dates";
import { clampFontSize, cleanFontFamily } from "../look/font";
import { FontFamilies } from "../look/tables";
import { formatMinutes } from "../look/time";

export type SettingsTabId = "catalog" | "appearance" | "time" | "data" | "info";

export const SettingsTabs: readonly { id: SettingsTabId; label: string }[] = [
  { id: "catalog", label: "Справочники" },
  { id: "appearance", label: "Вид" },
  { id: "time", label: "Время" },
  { id: "data", label: "Данные" },
  { id: "info", label: "?" },
];

export const ThemeOptions: readonly { id: ThemeName; label: string }[] = [
  { id: "system", label: "Системная" },
  { id: "light", label: "Светлая" },
  { id: "dark", label: "Тёмная" },
];

export const ScaleOptions: readonly number[] = [90, 100, 110, 125];

export const HideDelayOptions: readonly { value: number; label: string }[] = [
  { value: 300, label: "0,3 с" },
  { value: 500, label: "0,5 с" },
  { value: 800, label: "0,8 с" },
  { value: 1200, label: "1,2 с" },
  { value: 2000, label: "2 с" },
  { value: 3000, label: "3 с" },
];

export const SyncIntervalOptions: readonly { value: string; label: string }[] = [
  { value: "5", label: "5 минут" },
  { value: "15", label: "15 минут" },
  { value: "30", label: "30 минут" },
  { value: "60", label: "60 минут" },
  { value: "0", label: "Выключено" },
];

// ---- hot key ----

export const kDefaultHotkey = "Ctrl+Alt+T";
/** Stands for the user's font file inside the family list. */
export const kFontFileOption = "__font_file__";
export const kDefaultFontSize = 13;

const kFKey = /^F([1-9]|1[0-9]|2[0-4])$/;
const kNamedKeys: Record<string, string> = {
  Space: "Space",
  Tab: "Tab",
  Enter: "Enter",
  Backspace: "Backspace",
  Delete: "Delete",
  Insert: "Insert",
  Home: "Home",
  End: "End",
  PageUp: "PageUp",
  PageDown: "PageDown",
  PrintScreen: "PrintScreen",
  Pause: "Pause",
  Escape: "Esc",
  ArrowUp: "Up",
  ArrowDown: "Down",
  ArrowLeft: "Left",
  ArrowRight: "Right",
};

/**
 * The token of a physical key code, or null for a key that cannot be bound. The code, not the
 * character, so that the key under Ф/A gives "A" whatever layout is active.
 */
export function hotkeyToken(code: string): string | null {
  let m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1];
  m = /^Digit([0-9])$/.exec(code);
  if (m) return m[1];
  if (kFKey.test(code)) return code;
  return Object.prototype.hasOwnProperty.call(kNamedKeys, code) ? kNamedKeys[code] : null;
}

export interface CaptureKey {
  key: string;
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

export type CaptureStep =
  | { kind: "cancel" }
  | { kind: "wait" }
  | { kind: "error"; text: string }
  | { kind: "save"; hotkey: string };

const kModifierKeys = new Set(["Control", "Shift", "Alt", "Meta", "OS", "Super", "Hyper", "AltGraph"]);
const kModifierCodes = /^(Control|Shift|Alt|Meta|OS|Super)(Left|Right)?$/;

/** What one key press during a capture does. */
export function captureStep(e: CaptureKey): CaptureStep {
  const anyModifier = e.ctrlKey || e.altKey || e.shiftKey || e.metaKey;
  if ((e.key === "Escape" || e.code === "Escape") && !anyModifier) return { kind: "cancel" };
  if (kModifierKeys.has(e.key) || kModifierCodes.test(e.code)) return { kind: "wait" };
  const token = hotkeyToken(e.code);
  if (token === null) return { kind: "error", text: "Эту клавишу нельзя назначить" };
  const parts: string[] = [];
  if (e.ctrlKey) parts.push("Ctrl");
  if (e.altKey) parts.push("Alt");
  if (e.shiftKey) parts.push("Shift");
  if (e.metaKey) parts.push("Win");
  if (parts.length === 0 && !kFKey.test(token)) {
    return { kind: "error", text: "Добавьте Ctrl, Alt, Shift или Win — или используйте F1–F24" };
  }
  return { kind: "save", hotkey: [...parts, token].join("+") };
}

// ---- font ----

/** The font values in force, as the font commands must carry all four of them. */
export function currentFont(settings: Settings | null): FontSettings {
  return {
    fontFamily: settings ? cleanFontFamily(settings.fontFamily) : "",
    fontColor: settings?.fontColor ?? "",
    fontSize: settings ? clampFontSize(settings.fontSize) : kDefaultFontSize,
    fontFile: settings?.fontFile ?? "",
  };
}

export function fontArgs(settings: Settings | null, change: Partial<FontSettings>): FontSettings {
  return { ...currentFont(settings), ...change };
}

export function fontCustomised(font: FontSettings): boolean {
  return font.fontFamily !== "" || font.fontColor !== "" || font.fontFile !== "" || font.fontSize !== kDefaultFontSize;
}

/** The families offered, with a stored family that the list lacks put first. */
export function familyChoices(family: string): string[] {
  return family && !FontFamilies.includes(family) ? [family, ...FontFamilies] : [...FontFamilies];
}

export const kMaxFontFileBytes = 20 * 1024 * 1024;

/** Why a chosen font file is refused before it is sent, or null when it may go. */
export function fontFileProblem(name: string, size: number): string | null {
  if (!/\.(ttf|otf|woff2?)$/i.test(name)) return "Поддерживаются только шрифты TTF, OTF, WOFF и WOFF2";
  if (size === 0) return "Файл шрифта пуст";
  if (size > kMaxFontFileBytes) return "Файл шрифта больше 20 МБ";
  return null;
}

// ---- catalog ----

/** Every group id after moving the one at `index` by `delta`, or null for a move past either end. */
export function movedGroupIds(groups: readonly Group[], index: number, delta: -1 | 1): string[] | null {
  const target = index + delta;
  if (index < 0 || index >= groups.length || target < 0 || target >= groups.length) return null;
  const ids = groups.map((g) => g.id);
  [ids[index], ids[target]] = [ids[target], ids[index]];
  return ids;
}

/** The name a rename sends, or null when the field left nothing new. */
export function renamedTo(text: string, current: string): string | null {
  const trimmed = text.trim();
  return trimmed === "" || trimmed === current ? null : trimmed;
}

// ---- time report ----

/** The period the report starts with: the 30 days up to today. */
export function defaultPeriod(now: Date = new Date()): { from: string; to: string } {
  const start = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 30, 12);
  return { from: localDateKey(start), to: localDateKey(now) };
}

/** Adds a tag at the end of the chosen ones, or takes it out. */
export function toggledTag(chosen: readonly string[], id: string): string[] {
  return chosen.includes(id) ? chosen.filter((t) => t !== id) : [...chosen, id];
}

export function reportMeta(row: TimeReportRow): string {
  return `${row.groupName ?? "Без группы"} · ${row.entryCount} записей`;
}

/** "из …" beside the spent time, or null when the task has no plan. */
export function reportPlanned(row: TimeReportRow): string | null {
  return typeof row.plannedMinutes === "number" && row.plannedMinutes !== 0
    ? `из ${formatMinutes(row.plannedMinutes)}`
    : null;
}

// ---- trash ----

function two(n: number): string {
  return String(n).padStart(2, "0");
}

/** An RFC 3339 instant as the local "ru-RU" date and time: 01.03.2025, 13:00:00. */
export function localDateTime(text: string): string {
  const d = new Date(text);
  if (Number.isNaN(d.getTime())) return text;
  const date = `${two(d.getDate())}.${two(d.getMonth() + 1)}.${String(d.getFullYear()).padStart(4, "0")}`;
  return `${date}, ${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

export function deletedMeta(task: DeletedTask): string {
  const spent = task.spentMinutes > 0 ? `${formatMinutes(task.spentMinutes)} · ` : "";
  return spent + localDateTime(task.deletedAt);
}
