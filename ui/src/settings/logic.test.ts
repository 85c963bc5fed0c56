import { describe, expect, it } from "vitest";
import type { DeletedTask, Group, Settings, TimeReportRow } from "../api/types";
import { at, useMoscowZone } from "../testing/clock";
import {
  captureStep,
  defaultPeriod,
  deletedMeta,
  familyChoices,
  fontArgs,
  fontCustomised,
  fontFileProblem,
  hotkeyToken,
  kMaxFontFileBytes,
  movedGroupIds,
  renamedTo,
  reportMeta,
  reportPlanned,
  toggledTag,
  type CaptureKey,
} from "./logic";

useMoscowZone();

function press(code: string, mods: string = "", key = ""): CaptureKey {
  return {
    code,
    key,
    ctrlKey: mods.includes("c"),
    altKey: mods.includes("a"),
    shiftKey: mods.includes("s"),
    metaKey: mods.includes("w"),
  };
}

const kNeedModifier = "Добавьте Ctrl, Alt, Shift или Win — или используйте F1–F24";
const kCannotBind = "Эту клавишу нельзя назначить";

describe("hot-key capture", () => {
  it.each([
    ["Esc alone cancels", press("Escape", "", "Escape"), { kind: "cancel" }],
    ["Shift with Esc is a combination", press("Escape", "s", "Escape"), { kind: "save", hotkey: "Shift+Esc" }],
    ["Ctrl alone waits", press("ControlLeft", "c", "Control"), { kind: "wait" }],
    ["Shift held, then Ctrl pressed, waits", press("ControlRight", "cs", "Control"), { kind: "wait" }],
    ["the Windows key alone waits", press("MetaLeft", "w", "Meta"), { kind: "wait" }],
    ["Shift, Ctrl, then K", press("KeyK", "cs", "K"), { kind: "save", hotkey: "Ctrl+Shift+K" }],
    ["modifiers in the fixed order", press("Digit5", "wsac", "%"), { kind: "save", hotkey: "Ctrl+Alt+Shift+Win+5" }],
    // The key under Ф/A on a Russian layout: the code, not the character, names it.
    ["the physical key, whatever the layout", press("KeyA", "ca", "ф"), { kind: "save", hotkey: "Ctrl+Alt+A" }],
    ["a letter alone", press("KeyQ", "", "q"), { kind: "error", text: kNeedModifier }],
    ["a named key alone", press("Home", "", "Home"), { kind: "error", text: kNeedModifier }],
    ["F7 alone", press("F7", "", "F7"), { kind: "save", hotkey: "F7" }],
    ["F24 alone", press("F24", "", "F24"), { kind: "save", hotkey: "F24" }],
    ["a keypad key", press("Numpad5", "c", "5"), { kind: "error", text: kCannotBind }],
    ["a punctuation key", press("Comma", "c", ","), { kind: "error", text: kCannotBind }],
    ["F25", press("F25", "c", "F25"), { kind: "error", text: kCannotBind }],
  ])("%s", (_name, key, step) => {
    expect(captureStep(key)).toEqual(step);
  });

  it.each([
    ["KeyZ", "Z"],
    ["Digit0", "0"],
    ["F1", "F1"],
    ["F10", "F10"],
    ["Escape", "Esc"],
    ["ArrowLeft", "Left"],
    ["PageDown", "PageDown"],
    ["PrintScreen", "PrintScreen"],
    ["F0", null],
    ["F01", null],
    ["Keya", null],
    ["NumpadEnter", null],
    ["toString", null],
    ["", null],
  ])("hotkeyToken(%j) is %j", (code, token) => {
    expect(hotkeyToken(code)).toBe(token);
  });
});

const stored = {
  fontFamily: ` "Georgia" `,
  fontColor: "#112233",
  fontSize: 42,
  fontFile: "",
} as Settings;

describe("font values", () => {
  it("carry all four values, cleaned and clamped, overlaid with the change", () => {
    expect(fontArgs(stored, { fontFile: "" })).toEqual({
      fontFamily: "Georgia",
      fontColor: "#112233",
      fontSize: 20,
      fontFile: "",
    });
    expect(fontArgs(stored, { fontColor: "" }).fontColor).toBe("");
    expect(fontArgs(null, { fontSize: 15 })).toEqual({ fontFamily: "", fontColor: "", fontSize: 15, fontFile: "" });
  });

  it.each([
    [{ fontFamily: "", fontColor: "", fontSize: 13, fontFile: "" }, false],
    [{ fontFamily: "", fontColor: "", fontSize: 14, fontFile: "" }, true],
    [{ fontFamily: "", fontColor: "#000000", fontSize: 13, fontFile: "" }, true],
    [{ fontFamily: "", fontColor: "", fontSize: 13, fontFile: "a.ttf" }, true],
  ])("%j customised: %s", (font, customised) => {
    expect(fontCustomised(font)).toBe(customised);
  });

  it("puts a stored family that the list lacks first, once", () => {
    expect(familyChoices("Fira Sans")[0]).toBe("Fira Sans");
    expect(familyChoices("Arial").filter((f) => f === "Arial")).toHaveLength(1);
    expect(familyChoices("")).not.toContain("");
  });

  it.each([
    ["font.TTF", 10, null],
    ["a.woff2", kMaxFontFileBytes, null],
    ["a.woff2", kMaxFontFileBytes + 1, "Файл шрифта больше 20 МБ"],
    ["a.otf", 0, "Файл шрифта пуст"],
    // The name is checked before the size.
    ["a.ttc", 0, "Поддерживаются только шрифты TTF, OTF, WOFF и WOFF2"],
    ["ttf", 10, "Поддерживаются только шрифты TTF, OTF, WOFF и WOFF2"],
    ["a.woff3", 10, "Поддерживаются только шрифты TTF, OTF, WOFF и WOFF2"],
  ])("a file %j of %s bytes: %j", (name, size, problem) => {
    expect(fontFileProblem(name, size)).toBe(problem);
  });
});

describe("catalog", () => {
  const g = (id: string) => ({ id, name: id, color: "#000000", sortOrder: 0 }) as Group;
  it.each([
    [["a", "b", "c"], 1, -1, ["b", "a", "c"]],
    [["a", "b", "c"], 1, 1, ["a", "c", "b"]],
    [["a", "b", "c"], 0, -1, null],
    [["a", "b", "c"], 2, 1, null],
    [["a"], 0, 1, null],
  ] as const)("moving %j at %s by %s gives %j", (ids, index, delta, expected) => {
    expect(movedGroupIds(ids.map(g), index, delta)).toEqual(expected);
  });

  it.each([
    ["  Дом  ", "Работа", "Дом"],
    ["   ", "Работа", null],
    ["", "Работа", null],
    [" Работа ", "Работа", null],
  ])("renaming to %j from %j sends %j", (text, current, sent) => {
    expect(renamedTo(text, current)).toBe(sent);
  });
});

describe("time report", () => {
  it.each([
    ["2025-03-01T09:00:00Z", "2025-01-30", "2025-03-01"],
    // 01:30 in Moscow is still the day before in UTC: the local day counts.
    ["2025-02-28T22:30:00Z", "2025-01-30", "2025-03-01"],
    ["2024-03-30T12:00:00Z", "2024-02-29", "2024-03-30"],
    ["2025-01-15T12:00:00Z", "2024-12-16", "2025-01-15"],
  ])("at %s the period is %s to %s", (now, from, to) => {
    at(now);
    expect(defaultPeriod()).toEqual({ from, to });
  });

  it("adds chosen tags at the end and takes them out again", () => {
    expect(toggledTag(["b"], "a")).toEqual(["b", "a"]);
    expect(toggledTag(["b", "a"], "b")).toEqual(["a"]);
  });

  const row = (over: Partial<TimeReportRow>): TimeReportRow => ({
    taskId: "t",
    title: "T",
    groupName: "Работа",
    priority: 2,
    plannedMinutes: null,
    spentMinutes: 90,
    entryCount: 1,
    ...over,
  });

  it.each([
    [{}, "Работа · 1 записей", null],
    [{ groupName: null, entryCount: 3 }, "Без группы · 3 записей", null],
    [{ plannedMinutes: 0 }, "Работа · 1 записей", null],
    [{ plannedMinutes: 150 }, "Работа · 1 записей", "из 2ч 30м"],
  ])("row %j shows %j and %j", (over, meta, planned) => {
    expect(reportMeta(row(over))).toBe(meta);
    expect(reportPlanned(row(over))).toBe(planned);
  });
});

describe("deleted tasks", () => {
  const task = (spentMinutes: number, deletedAt: string) => ({ id: "x", title: "x", spentMinutes, deletedAt }) as DeletedTask;
  it.each([
    [0, "2025-03-01T06:05:09Z", "01.03.2025, 09:05:09"],
    [65, "2025-02-28T22:30:00.250Z", "1ч 5м · 01.03.2025, 01:30:00"],
  ])("with %s minutes spent, deleted at %s: %j", (spent, deletedAt, meta) => {
    expect(deletedMeta(task(spent, deletedAt))).toBe(meta);
  });
});
