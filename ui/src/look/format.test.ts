import { describe, expect, it } from "vitest";
import { formatHours, formatMinutes, parseHours, splitMinutes } from "./time";
import { pickDistinctColor } from "./colors";
import { ColorPalette, priorityStyle } from "./tables";
import { base64ToBytes, bytesToBase64, cleanFontFamily, clampFontSize } from "./font";

describe("durations", () => {
  it.each([
    [1505, false, "1д 1ч 5м"],
    [60, false, "1ч"],
    [1440, false, "1д"],
    [1441, false, "1д 1м"],
    [0, false, "0м"],
    [0.4, false, "0м"],
    [0.5, false, "1м"],
    [-5, false, "0м"],
    [Number.NaN, false, "0м"],
    ["90", false, "0м"],
    [0, true, ""],
    [0.4, true, ""],
    [90, true, "1ч 30м"],
  ])("formatMinutes(%s, %s) is %j", (minutes, flag, text) => {
    expect(formatMinutes(minutes, flag)).toBe(text);
  });

  it.each([
    ["1,5", 90],
    ["0,01", 1],
    ["1.5", 90],
    ["1,5ч", 90],
    ["2", 120],
    ["0", null],
    ["-1", null],
    ["час", null],
    ["", null],
    ["Infinity", null],
  ])("parseHours(%j) is %s", (text, minutes) => {
    expect(parseHours(text)).toBe(minutes);
  });

  it.each([
    [90, "1.5"],
    [120, "2"],
    [100, "1.7"],
    [119, "2.0"],
    [0, ""],
    [-30, ""],
    [null, ""],
  ])("formatHours(%s) is %j", (minutes, text) => {
    expect(formatHours(minutes)).toBe(text);
  });
});

describe("splitMinutes", () => {
  const task = (id: string, plannedMinutes?: number | null) => ({ id, plannedMinutes });

  it.each([
    ["evenly without plans", [task("a"), task("b"), task("c")], 10, [["a", 4], ["b", 3], ["c", 3]]],
    ["by plan, leaving out a task planned 0", [task("a", 30), task("b", 0)], 10, [["a", 10]]],
    ["nothing for 0 minutes", [task("a"), task("b")], 0, []],
    ["nothing without tasks", [], 10, []],
    ["minutes rounded down first", [task("a"), task("b")], 3.9, [["a", 2], ["b", 1]]],
    ["negative plans count as none", [task("a", -5), task("b", 10)], 7, [["b", 7]]],
    // Shares 6.67 / 3.33: the larger remainder gets the minute lost to rounding down.
    ["remainders largest first", [task("a", 10), task("b", 20)], 10, [["a", 3], ["b", 7]]],
    ["a tie goes to the earlier task", [task("a", 10), task("b", 10)], 5, [["a", 3], ["b", 2]]],
    ["small shares left out", [task("a", 1), task("b", 1000)], 10, [["b", 10]]],
  ] as const)("%s", (_name, tasks, minutes, expected) => {
    const shares = splitMinutes(tasks, minutes);
    expect(shares.map((s) => [s.taskId, s.minutes])).toEqual(expected);
  });

  it("always hands out every minute", () => {
    const tasks = [task("a", 7), task("b", 13), task("c", 1), task("d", 29)];
    for (const n of [1, 7, 50, 99, 1001]) {
      expect(splitMinutes(tasks, n).reduce((sum, s) => sum + s.minutes, 0)).toBe(n);
    }
  });
});

describe("priorityStyle", () => {
  it.each([[7], [null], ["3"], [undefined], [2.5]])("falls back to the normal level for %j", (value) => {
    expect(priorityStyle(value).label).toBe("Обычный");
  });

  it("finds a level by its number", () => {
    expect(priorityStyle(5)).toMatchObject({ label: "Критический", accent: "#D64545" });
  });
});

describe("pickDistinctColor", () => {
  const everyOnce = [...ColorPalette];

  it.each([
    ["an empty list", [], "#6d5df6"],
    ["only a text that is no colour", ["синий"], "#6d5df6"],
    ["every colour once and #4C7DF0 twice", [...everyOnce, "#4C7DF0"], "#6d5df6"],
    ["every colour twice but #2B9FD8", [...everyOnce, ...everyOnce.filter((c) => c !== "#2B9FD8")], "#2b9fd8"],
    ["every colour once, in lower case and padded", everyOnce.map((c) => `  ${c.toLowerCase()} `), "#6d5df6"],
  ])("with %s", (_name, used, colour) => {
    expect(pickDistinctColor(used)).toBe(colour);
  });

  it("never answers a colour in use while the palette has others", () => {
    const used = [" #6d5df6", "#4C7DF0", "", "#2b9fd8"];
    const picked = pickDistinctColor(used);
    expect(ColorPalette.map((c) => c.toLowerCase())).toContain(picked);
    expect(["#6d5df6", "#4c7df0", "#2b9fd8"]).not.toContain(picked);
  });

  it("moves away from the colours in use", () => {
    // Next to the violet and blue in use, the farthest free colours are the warm ones.
    const picked = pickDistinctColor(["#6D5DF6", "#4C7DF0", "#2B9FD8"]);
    expect(["#c99a16", "#e06a1b", "#7a9a2e", "#2f9e44", "#8b5e3c", "#d64545"]).toContain(picked);
  });
});

describe("font values", () => {
  it.each([
    [8.4, 9],
    [20.6, 20],
    [13.5, 14],
    ["14", 13],
    [Number.POSITIVE_INFINITY, 13],
    [undefined, 13],
  ])("clampFontSize(%j) is %s", (value, size) => {
    expect(clampFontSize(value)).toBe(size);
  });

  it("cleans a family name", () => {
    expect(cleanFontFamily(`  "Times"; {x} <b>\\'\u0007 `)).toBe("Times x b");
    expect(cleanFontFamily("я".repeat(130))).toBe("я".repeat(120));
    expect(cleanFontFamily(undefined)).toBe("");
  });

  it("round-trips bytes through base64 across chunk boundaries", () => {
    const bytes = new Uint8Array(70000).map((_, i) => (i * 31) % 256);
    const text = bytesToBase64(bytes);
    let binary = "";
    for (const b of bytes) binary += String.fromCharCode(b);
    expect(text).toBe(btoa(binary));
    expect(bytesToBase64(new TextEncoder().encode("Man"))).toBe("TWFu");
    expect(base64ToBytes(text.replace(/(.{76})/g, "$1\n"))).toEqual(bytes);
  });

  it("refuses text that is not base64", () => {
    expect(() => base64ToBytes("не base64!")).toThrow();
  });
});
