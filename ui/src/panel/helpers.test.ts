import { describe, expect, it } from "vitest";
import type { Group } from "../api/types";
import { at, useMoscowZone } from "../testing/clock";
import { task } from "../testing/tasks";
import {
  ageDays,
  checklistTooltip,
  chipTextColor,
  compareVoded,
  ctrlSelect,
  displayedRows,
  dueLabel,
  emptyListText,
  escapeStep,
  fetchList,
  formatDateTime,
  groupButton,
  isShortcut,
  mergeModeAnswers,
  modeButtonLabel,
  msUntilNextMidnight,
  percentOf,
  pluralRu,
  pruneGroupFilter,
  pruneSelection,
  readGroupFilter,
  rowTooltip,
  selectAllUnpinned,
  shiftSelect,
  storedModes,
  timeFigure,
  timeTooltip,
  toggleGroupEntry,
  toggleMode,
  virtualWindow,
  type EscapeState,
  type ListSource,
} from "./helpers";

useMoscowZone();

const group = (id: string, name = id, color = "#2F9E44"): Group => ({ id, name, color, sortOrder: 1 });

describe("list order", () => {
  it("puts pinned first, active before done, then priority, due date and age", () => {
    const tasks = [
      task("done-old", { status: "done", completedAt: "2025-03-01T07:00:00.000Z" }),
      task("done-unknown", { status: "done", completedAt: null }),
      task("done-new", { status: "done", completedAt: "2025-03-01T09:00:00.000Z" }),
      task("no-due"),
      task("due-late", { dueDate: "2025-03-05" }),
      task("due-early-young", { dueDate: "2025-03-02", createdAt: "2025-03-01T09:00:00.000Z" }),
      task("due-early-old", { dueDate: "2025-03-02", createdAt: "2025-02-01T09:00:00.000Z" }),
      task("urgent", { priority: 4 }),
      task("pinned-done", { pinned: true, status: "done" }),
      task("pinned-low", { pinned: true, priority: 1 }),
    ];
    expect([...tasks].sort(compareVoded).map((t) => t.id)).toEqual([
      "pinned-low",
      "pinned-done",
      "urgent",
      "due-early-old",
      "due-early-young",
      "due-late",
      "no-due",
      "done-new",
      "done-old",
      "done-unknown",
    ]);
  });

  it("shows a task returned by several modes once, as the last mode's object", () => {
    const merged = mergeModeAnswers([
      [task("a", { title: "old" }), task("b")],
      [task("c"), task("a", { title: "new" })],
    ]);
    expect(merged.map((t) => [t.id, t.title])).toEqual([
      ["a", "new"],
      ["b", "b"],
      ["c", "c"],
    ]);
  });

  it("keeps a completed task on screen only while the reload no longer returns it", () => {
    const kept = task("k", { status: "done", completedAt: "2025-03-01T10:00:00.000Z" });
    expect(displayedRows([task("a")], [kept]).map((t) => t.id)).toEqual(["a", "k"]);
    const reloaded = task("k", { title: "fresh", status: "done" });
    expect(displayedRows([reloaded], [kept]).map((t) => t.title)).toEqual(["fresh"]);
  });
});

describe("group filter", () => {
  it.each([
    [["g1", " g2 ", "g1", "", "  "], ["g1", "g2"]],
    ["g1", ["g1"]],
    [["g1", "all", "g2"], ["all"]],
    [[], ["all"]],
    [null, ["all"]],
    [42, ["all"]],
    [["none", 7, "g1"], ["none", "g1"]],
  ])("readGroupFilter(%j) is %j", (value, expected) => {
    expect(readGroupFilter(value)).toEqual(expected);
  });

  it("toggles entries and falls back to all groups when the last one goes", () => {
    expect(toggleGroupEntry(["all"], "g1")).toEqual(["g1"]);
    expect(toggleGroupEntry(["g1"], "none")).toEqual(["g1", "none"]);
    expect(toggleGroupEntry(["g1", "none"], "g1")).toEqual(["none"]);
    expect(toggleGroupEntry(["none"], "none")).toEqual(["all"]);
  });

  it("cuts a stored filter back to existing groups only once groups are known", () => {
    const groups = [group("g1"), group("g2")];
    expect(pruneGroupFilter(["gone", "g2", "none"], groups)).toEqual(["g2", "none"]);
    expect(pruneGroupFilter(["gone"], groups)).toEqual(["all"]);
    expect(pruneGroupFilter(["g1", "none"], groups)).toBeNull();
    expect(pruneGroupFilter(["all"], groups)).toBeNull();
    // No group at all: nothing is known yet, so nothing is cut.
    expect(pruneGroupFilter(["gone"], [])).toBeNull();
  });

  it.each([
    [["all"], { label: "Все группы", color: null }],
    [["none"], { label: "Без группы", color: null }],
    [["g1"], { label: "Работа", color: "#2F9E44" }],
    [["missing"], { label: "Все группы", color: null }],
    [["g1", "none"], { label: "Группы: 2", color: null }],
  ])("the button for %j", (filter, expected) => {
    expect(groupButton(filter, [group("g1", "Работа")])).toEqual(expected);
  });
});

describe("list modes", () => {
  it("never leaves the chosen modes empty", () => {
    expect(toggleMode(["today"], "today")).toEqual(["today"]);
    expect(toggleMode(["today"], "overdue")).toEqual(["today", "overdue"]);
    expect(toggleMode(["today", "overdue"], "today")).toEqual(["overdue"]);
  });

  it.each([
    [["todayAndEarlier"], "Сегодня и ранее", "На сегодня и ранее пусто"],
    [["today"], "Сегодня", "На сегодня пусто"],
    [["noDue"], "Без срока", "Здесь пусто"],
    [["bogus"], "Сегодня и ранее", "На сегодня и ранее пусто"],
    [["today", "overdue"], "Режимы: 2", "Здесь пусто"],
  ])("%j reads %j with the empty title %j", (modes, label, title) => {
    expect(modeButtonLabel(modes)).toBe(label);
    expect(emptyListText(false, modes).title).toBe(title);
  });

  it("says nothing was found while searching, whatever the mode", () => {
    expect(emptyListText(true, ["today"])).toEqual({
      title: "Ничего не найдено",
      text: "Попробуйте изменить запрос или фильтры.",
      action: "Сбросить фильтры",
    });
  });

  it("takes the stored list of modes, else the single stored mode", () => {
    expect(storedModes(["overdue", "today"], "overdue")).toEqual(["overdue", "today"]);
    expect(storedModes([], "noDue")).toEqual(["noDue"]);
    expect(storedModes(undefined, undefined)).toEqual(["todayAndEarlier"]);
  });
});

describe("virtual list", () => {
  const pins = (pinned: number, unpinned: number) => [
    ...Array<boolean>(pinned).fill(true),
    ...Array<boolean>(unpinned).fill(false),
  ];

  it("puts the divider on the first unpinned row and adds its gap once", () => {
    const w = virtualWindow(pins(3, 20), 13, 0, 640);
    expect(w).toMatchObject({ pitch: 62, gap: 12, dividerIndex: 3, total: 23 * 62 + 12, start: 0, offset: 0 });
    expect(w.end).toBe(19); // ceil(640 / 62) + 8
  });

  it("renders the last rows at the right place when scrolled to the end", () => {
    const w = virtualWindow(pins(3, 20), 13, 10_000, 300);
    const top = w.total - 300;
    expect(w.end).toBe(23);
    expect(w.start).toBe(Math.floor((top - 12) / 62) - 8);
    expect(w.offset).toBe(w.start * 62 + 12);
    // The last row's bottom meets the block's end.
    expect(w.offset + (w.end - w.start) * w.pitch).toBe(w.total);
  });

  it.each([
    ["only pinned", pins(5, 0)],
    ["none pinned", pins(0, 5)],
  ])("has no divider and no gap with %s rows", (_name, pinned) => {
    const w = virtualWindow(pinned, 13, 0, 640);
    expect(w.dividerIndex).toBe(-1);
    expect(w.total).toBe(5 * 62);
  });

  it("scales pitch and gap with the font size and stays aligned at both ends", () => {
    const w = virtualWindow(pins(2, 40), 20, 0, 500);
    expect(w.pitch).toBeCloseTo((60 * 20) / 13 + 2, 10);
    expect(w.gap).toBeCloseTo((14 * 20) / 13 - 2, 10);
    expect(w.start).toBe(0);
    const end = virtualWindow(pins(2, 40), 20, 1e6, 500);
    expect(end.offset + (end.end - end.start) * end.pitch).toBeCloseTo(end.total, 8);
  });
});

describe("selection", () => {
  const order = ["a", "b", "c", "d"];

  it("Shift-click without an anchor selects just that row and anchors it", () => {
    expect(shiftSelect({ ids: new Set(["x"]), anchor: null }, "c", order)).toEqual({ ids: new Set(["c"]), anchor: "c" });
  });

  it("Shift-click selects exactly the range from the anchor, either way", () => {
    expect(shiftSelect({ ids: new Set(["a"]), anchor: "c" }, "a", order).ids).toEqual(new Set(["a", "b", "c"]));
  });

  it("Ctrl-click on the anchor moves it to the first row still selected in display order", () => {
    let sel = ctrlSelect({ ids: new Set(), anchor: null }, "c", order);
    sel = ctrlSelect(sel, "d", order);
    sel = ctrlSelect(sel, "b", order);
    expect(sel.anchor).toBe("c");
    sel = ctrlSelect(sel, "c", order);
    expect(sel).toEqual({ ids: new Set(["b", "d"]), anchor: "b" });
    sel = ctrlSelect(ctrlSelect(sel, "b", order), "d", order);
    expect(sel).toEqual({ ids: new Set(), anchor: null });
  });

  it("Ctrl+A selects no pinned task and forgets the anchor", () => {
    const rows = [task("p", { pinned: true }), task("a"), task("b")];
    expect(selectAllUnpinned(rows)).toEqual({ ids: new Set(["a", "b"]), anchor: null });
  });

  it("drops rows that are gone", () => {
    expect(pruneSelection({ ids: new Set(["a", "b"]), anchor: "b" }, new Set(["a"]))).toEqual({
      ids: new Set(["a"]),
      anchor: null,
    });
    expect(pruneSelection({ ids: new Set(["a"]), anchor: "a" }, new Set(["a"]))).toBeNull();
  });
});

describe("row texts", () => {
  it.each([
    ["#FFD700", "#1d1f23"],
    ["#D64545", "#ffffff"],
    [" ffffff ", "#1d1f23"],
    ["red", "#ffffff"],
    [null, "#ffffff"],
  ])("chipTextColor(%j) is %s", (color, text) => {
    expect(chipTextColor(color)).toBe(text);
  });

  it.each([
    [1, "день"],
    [2, "дня"],
    [5, "дней"],
    [11, "дней"],
    [12, "дней"],
    [21, "день"],
    [22, "дня"],
    [111, "дней"],
    [-1, "день"],
  ])("pluralRu(%s) is %s", (n, form) => {
    expect(pluralRu(n, "день", "дня", "дней")).toBe(form);
  });

  it("rounds checklist percentages with halves up and never divides by zero", () => {
    expect(percentOf(1, 8)).toBe(13);
    expect(percentOf(2, 3)).toBe(67);
    expect(percentOf(0, 0)).toBe(0);
    expect(checklistTooltip(task("t", { checklistTotal: 4, checklistDone: 1, checklistTotalWeight: 8, checklistDoneWeight: 1 }))).toBe(
      "Чеклист: 13% — выполнено 1 из 4 пунктов, вес 1 из 8. Нажмите, чтобы открыть список.",
    );
  });

  it("labels due dates by preset, then by date", () => {
    at("2025-03-01T07:00:00Z");
    expect(
      ["", null, "2025-02-28", "2025-03-01", "2025-03-08", "2025-03-31", "2025-03-04", "2024-12-31"].map(dueLabel),
    ).toEqual(["Без срока", "Без срока", "Вчера", "Сегодня", "След. неделя", "Месяц", "04.03", "31.12.2024"]);
  });

  it("counts whole days of age and reads bad timestamps as zero", () => {
    const now = Date.parse("2025-03-04T07:59:59.000Z");
    expect(ageDays("2025-03-01T08:00:00.000Z", now)).toBe(2);
    expect(ageDays("2025-03-05T08:00:00.000Z", now)).toBe(0);
    expect(ageDays("вчера", now)).toBe(0);
  });

  it("writes the row tooltip with local creation time, age and due moves", () => {
    const now = Date.parse("2025-03-04T09:00:00.000Z");
    expect(rowTooltip(task("t", { title: "Отчёт", dueMoves: 2 }), now)).toBe(
      "Отчёт\nЗадача создана 01.03.2025, 11:00, 3 дня назад, переносился срок 2 раза",
    );
    expect(rowTooltip(task("t", { title: "Отчёт" }), Date.parse("2025-03-02T09:00:00.000Z"))).toMatch(
      /, 1 день назад, срок не переносился$/,
    );
    expect(formatDateTime("не дата")).toBe("не дата");
  });

  it("writes local date and time exactly as the Russian locale does", () => {
    const locale: Intl.DateTimeFormatOptions = {
      day: "2-digit",
      month: "2-digit",
      year: "numeric",
      hour: "2-digit",
      minute: "2-digit",
    };
    // Midnight and the turn of the year in local time, single-digit parts, a leap day, the last minute.
    const instants = [
      "2024-12-31T21:00:00.000Z",
      "2025-03-09T06:05:00.000Z",
      "2024-02-29T12:00:00.000Z",
      "2025-12-31T20:59:59.999Z",
      "2025-07-14T00:00:00+03:00",
    ];
    for (const instant of instants) {
      expect(formatDateTime(instant), instant).toBe(new Date(instant).toLocaleString("ru-RU", locale));
    }
    expect(formatDateTime("2024-12-31T21:00:00.000Z")).toBe("01.01.2025, 00:00");
  });

  it.each([
    [{ spentMinutes: 0, spentTodayMinutes: 0 }, "0"],
    [{ spentMinutes: 90, spentTodayMinutes: 0 }, "1ч 30м"],
    [{ spentMinutes: 30, spentTodayMinutes: 30 }, "30м"],
    [{ spentMinutes: 90, spentTodayMinutes: 30 }, "1ч + 30м"],
  ])("the time figure of %j is %j", (fields, figure) => {
    expect(timeFigure(task("t", fields))).toBe(figure);
  });

  it.each([
    [null, ["План не задан"]],
    [0, ["План не задан"]],
    [120, ["Запланировано: 2ч", "Осталось до плана: 30м"]],
    [90, ["Запланировано: 1ч 30м", "План выполнен"]],
    [60, ["Запланировано: 1ч", "Сверх плана: 30м"]],
  ])("the time tooltip with a plan of %j", (plan, planLines) => {
    const lines = timeTooltip(task("t", { spentMinutes: 90, spentTodayMinutes: 30, plannedMinutes: plan })).split("\n");
    expect(lines).toEqual([
      "Потрачено ранее: 1ч",
      "Потрачено сегодня: 30м",
      "Потрачено всего: 1ч 30м",
      ...planLines,
      "ЛКМ — добавить время",
    ]);
  });
});

describe("panel timing and keys", () => {
  it("fires the midnight timer just after the next local midnight, never sooner than a second", () => {
    expect(msUntilNextMidnight(new Date(2025, 2, 1, 23, 0, 0))).toBe(3_600_500);
    expect(msUntilNextMidnight(new Date(2025, 2, 1, 23, 59, 59, 900))).toBe(1000);
  });

  const none: EscapeState = {
    confirmOpen: false,
    batchOrSheetOpen: false,
    composerDueOpen: false,
    searchOpen: false,
    bulkMenuOpen: false,
    popupOpen: false,
    hasSelection: false,
  };

  it.each([
    [{ confirmOpen: true, searchOpen: true }, "dialog"],
    [{ batchOrSheetOpen: true, searchOpen: true }, "batchOrSheet"],
    [{ composerDueOpen: true, searchOpen: true }, "composerDue"],
    [{ searchOpen: true, popupOpen: true, hasSelection: true }, "search"],
    [{ bulkMenuOpen: true, popupOpen: true }, "bulkMenu"],
    [{ popupOpen: true, hasSelection: true }, "popups"],
    [{ hasSelection: true }, "selection"],
    [{}, "hide"],
  ])("Escape with %j does %s", (state, step) => {
    expect(escapeStep({ ...none, ...state })).toBe(step);
  });

  it.each([
    [{ key: "f", code: "KeyF", ctrlKey: true, metaKey: false }, true],
    [{ key: "а", code: "KeyF", ctrlKey: true, metaKey: false }, true],
    [{ key: "F", code: "", metaKey: true, ctrlKey: false }, true],
    [{ key: "f", code: "KeyF", ctrlKey: false, metaKey: false }, false],
    [{ key: "a", code: "KeyA", ctrlKey: true, metaKey: false }, false],
  ])("Ctrl+F is recognised in %j: %s", (e, yes) => {
    expect(isShortcut(e, "f")).toBe(yes);
  });
});

describe("fetchList", () => {
  it("asks once per mode with the same filters, after groups, tags and counters", async () => {
    const calls: string[] = [];
    const api: ListSource = {
      groups: async () => (calls.push("groups"), []),
      tags: async () => (calls.push("tags"), []),
      counters: async () => (calls.push("counters"), { active: 2, today: 1 }),
      voded: async (q) => {
        calls.push(JSON.stringify(q));
        return q.mode === "overdue" ? [task("b", { dueDate: "2025-02-01" })] : [task("a"), task("b")];
      },
    };
    const data = await fetchList(api, { modes: ["overdue", "noDue"], groupFilter: ["g1"], search: "  отчёт ", tagIds: [] });
    expect(calls.slice(0, 3).sort()).toEqual(["counters", "groups", "tags"]);
    expect(calls.slice(3).map((c) => JSON.parse(c))).toEqual([
      { mode: "overdue", groupIds: ["g1"], search: "отчёт", tagIds: null },
      { mode: "noDue", groupIds: ["g1"], search: "отчёт", tagIds: null },
    ]);
    // "b" keeps the place of its first answer and takes the object of the last one.
    expect(data.tasks.map((t) => [t.id, t.dueDate])).toEqual([
      ["b", null],
      ["a", null],
    ]);
    expect(data.counters).toEqual({ active: 2, today: 1 });
  });

  it("keeps the last merged list while every mode's answer is the very one it merged", async () => {
    let today = [task("a"), task("b")];
    const overdue = [task("c", { dueDate: "2025-02-01" })];
    const api: ListSource = {
      groups: async () => [],
      tags: async () => [],
      counters: async () => ({ active: 3, today: 2 }),
      voded: async (q) => (q.mode === "today" ? today : overdue),
    };
    const q = { modes: ["today", "overdue"], groupFilter: ["all"], search: "", tagIds: [] };
    const first = await fetchList(api, q);
    const again = await fetchList(api, q, first);
    expect(again.tasks).toBe(first.tasks);
    // One answer anew (even with equal contents), or another set of modes: merged again.
    today = [task("a"), task("b")];
    const changed = await fetchList(api, q, again);
    expect(changed.tasks).not.toBe(first.tasks);
    expect(changed.tasks).toEqual(first.tasks);
    const fewer = await fetchList(api, { ...q, modes: ["today"] }, changed);
    expect(fewer.tasks.map((t) => t.id)).toEqual(["a", "b"]);
  });

  it("fails with the first error text unchanged", async () => {
    const api: ListSource = {
      groups: async () => [],
      tags: async () => [],
      counters: async () => ({ active: 0, today: 0 }),
      voded: () => Promise.reject("database is locked"),
    };
    await expect(fetchList(api, { modes: ["today"], groupFilter: ["all"], search: "", tagIds: ["t"] })).rejects.toBe(
      "database is locked",
    );
  });
});
