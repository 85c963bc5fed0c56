import { describe, expect, it } from "vitest";
import { at, useMoscowZone } from "../testing/clock";
import {
  batchItems,
  carriesText,
  clearedEntry,
  composerGroupForFilter,
  draftFromText,
  newComposerEntry,
  parseBatchLines,
  resolveComposerGroup,
  typedStartCharacter,
  type BatchRow,
} from "./composerLogic";

useMoscowZone();

const titles = (rows: BatchRow[]) => rows.map((r) => r.title);

describe("parseBatchLines", () => {
  it.each([
    ["marks only at the very start", "- Купить молоко\n   \n•Позвонить маме", ["Купить молоко", "Позвонить маме"]],
    ["indented dash stays", "  - Подготовить отчёт", ["- Подготовить отчёт"]],
    ["star and CRLF", "* one\r\ntwo\r\n\r\n", ["one", "two"]],
    ["only the first mark goes", "-- two dashes", ["- two dashes"]],
    ["a bare mark is an empty line", "-\n•  \nx", ["x"]],
    ["nothing but blanks", " \n\t\n", []],
  ])("%s", (_name, text, expected) => {
    expect(titles(parseBatchLines(text, "none"))).toEqual(expected);
  });

  it("keys rows by time and position and gives every row the group and defaults", () => {
    const now = 1_740_816_000_000;
    const rows = parseBatchLines("a\n\nb", "g1", now);
    expect(rows).toEqual([
      { key: `${now.toString(36)}-0`, title: "a", dueDate: null, groupId: "g1", priority: 2 },
      { key: `${now.toString(36)}-1`, title: "b", dueDate: null, groupId: "g1", priority: 2 },
    ]);
  });

  it("cuts a title at 500 UTF-16 code units", () => {
    expect(parseBatchLines("я".repeat(600), "none")[0].title).toHaveLength(500);
  });
});

describe("batchItems", () => {
  it("sends only titled rows, trimmed, with all and none as no group", () => {
    const row = (title: string, groupId: string): BatchRow => ({ key: title, title, dueDate: "2025-03-02", groupId, priority: 4 });
    expect(batchItems([row("  a  ", "all"), row("   ", "g1"), row("b", "none"), row("c", "g2")])).toEqual([
      { title: "a", dueDate: "2025-03-02", groupId: null, priority: 4 },
      { title: "b", dueDate: "2025-03-02", groupId: null, priority: 4 },
      { title: "c", dueDate: "2025-03-02", groupId: "g2", priority: 4 },
    ]);
  });
});

describe("the composer's group", () => {
  // [composer's group, lastGroupId, filter, group the task gets]
  it.each<[string, string | null, string[], string | null]>([
    ["all", "g1", ["all"], "g1"],
    ["all", null, ["all"], null],
    ["none", "g1", ["all"], null],
    ["g2", "g1", ["all"], "g2"],
    ["all", null, ["g1"], "g1"],
    ["g2", null, ["none"], null],
    ["g3", null, ["g1", "g2"], "g1"],
    ["g2", null, ["g1", "g2"], "g2"],
    ["none", null, ["g1", "none"], null],
    ["none", null, ["g1", "g2"], "g1"],
    ["all", "g9", ["none", "g2"], "g2"],
  ])("composer %s, last %s, filter %j → %s", (group, last, filter, expected) => {
    expect(resolveComposerGroup(group, last, filter)).toBe(expected);
  });

  it.each<[string[], string | null, string]>([
    [["all"], "g1", "g1"],
    [["all"], null, "all"],
    [["none"], "g1", "none"],
    [["g2"], "g1", "g2"],
    [["none", "g2", "g3"], null, "g2"],
  ])("filter %j with last %s selects %s", (filter, last, expected) => {
    expect(composerGroupForFilter(filter, last)).toBe(expected);
  });
});

describe("dropped text", () => {
  it.each<[string, { title: string; content: string } | null]>([
    ["Купить молоко\nПозвонить маме\nПодготовить отчёт", { title: "Купить молоко", content: "Позвонить маме\nПодготовить отчёт" }],
    ["\r\n  \n  title  \r\n\n  body \n\n", { title: "title", content: "body" }],
    ["only", { title: "only", content: "" }],
    [" \n\t ", null],
  ])("%j", (text, expected) => {
    expect(draftFromText(text)).toEqual(expected);
  });

  it("cuts the title at 500 code points, never inside a surrogate pair", () => {
    const title = draftFromText("😀".repeat(501))!.title;
    expect(Array.from(title)).toHaveLength(500);
    expect(title).toBe("😀".repeat(500));
  });

  it.each<[string[], boolean]>([
    [["Files"], false],
    [["text/plain"], true],
    [["Text"], true],
    [["text/uri-list"], true],
    [["application/json", "TEXT/HTML"], true],
    [[], false],
  ])("types %j carry text: %s", (types, expected) => {
    expect(carriesText(types)).toBe(expected);
  });
});

describe("typing into the list view", () => {
  const press = (key: string, extra: Partial<Parameters<typeof typedStartCharacter>[0]> = {}) =>
    typedStartCharacter({ key, ctrlKey: false, altKey: false, metaKey: false, isComposing: false, defaultPrevented: false, ...extra });

  it.each<[string, Parameters<typeof press>[1], string | null]>([
    ["ж", {}, "ж"],
    ["A", {}, "A"],
    ["😀", {}, "😀"],
    [" ", {}, null],
    ["Enter", {}, null],
    ["a", { ctrlKey: true }, null],
    ["a", { altKey: true }, null],
    ["a", { metaKey: true }, null],
    ["a", { isComposing: true }, null],
    ["a", { defaultPrevented: true }, null],
  ])("%j %j → %j", (key, extra, expected) => {
    expect(press(key, extra)).toBe(expected);
  });
});

describe("composer entry", () => {
  it("starts due today and keeps priority and group when cleared", () => {
    at("2025-03-01T21:30:00Z"); // already 2 March in Moscow
    const entry = { ...newComposerEntry(), title: "x", content: "y", priority: 5, groupId: "g1", tagIds: ["t"], dueDate: null };
    expect(newComposerEntry().dueDate).toBe("2025-03-02");
    expect(clearedEntry(entry)).toEqual({ title: "", content: "", priority: 5, dueDate: "2025-03-02", groupId: "g1", tagIds: [] });
  });
});
