import { describe, expect, it } from "vitest";
import type { ChecklistItem } from "../api/types";
import { useMoscowZone } from "../testing/clock";
import {
  activeTab,
  buildRule,
  checklistLines,
  checklistProgress,
  cycleTab,
  describeEvent,
  dropOrder,
  isCardTab,
  keepTypedTitle,
  kInitialRepeat,
  kWeightMessage,
  moveByOne,
  parseWeight,
  readTimeEdit,
  repeatFromRecurrence,
  saveLabel,
  tabLabel,
  titleChanged,
  toDateTimeInput,
  toIsoTimestamp,
  toggleWeekday,
  type RepeatEditor,
} from "./cardLogic";

useMoscowZone();

const item = (id: string, done: boolean, weight = 1): ChecklistItem => ({
  id,
  taskId: "t",
  text: id,
  done,
  sortOrder: 0,
  weight,
});

describe("tabs", () => {
  it("open on the checklist only while the task has items and nothing was chosen", () => {
    expect(activeTab(null, 2)).toBe("checklist");
    expect(activeTab(null, 0)).toBe("content");
    expect(activeTab("history", 2)).toBe("history");
  });

  it("accept only the six stored names", () => {
    expect(["content", "repeat", "Checklist", "", null, "settings"].map(isCardTab)).toEqual([
      true,
      true,
      false,
      false,
      false,
      false,
    ]);
  });

  it("cycle both ways across the ends", () => {
    expect(cycleTab("repeat", false)).toBe("content");
    expect(cycleTab("content", true)).toBe("repeat");
    expect(cycleTab("checklist", false)).toBe("comments");
  });

  it("count done items, deleted comments, events and entries", () => {
    const counts = {
      checklist: [item("a", true), item("b", false)],
      comments: [{ deleted: true }, { deleted: false }] as never[],
      events: [{}] as never[],
      entries: [] as never[],
    };
    expect(tabLabel("checklist", counts)).toBe("Чеклист (1/2)");
    expect(tabLabel("checklist", { ...counts, checklist: [] })).toBe("Чеклист");
    expect(tabLabel("comments", counts)).toBe("Комментарии (2)");
    expect(tabLabel("history", counts)).toBe("История (1)");
    expect(tabLabel("time", counts)).toBe("Время (0)");
  });
});

describe("title and save label", () => {
  it.each([
    ["   ", "Старое", false],
    ["Старое  ", "Старое", false],
    ["Новое", "Старое", true],
    [" Новое ", "Новое", false],
  ])("%j against saved %j is changed: %s", (text, saved, changed) => {
    expect(titleChanged(text, saved)).toBe(changed);
  });

  it.each([
    ["saving", true, "Сохранение…"],
    ["error", false, "Ошибка сохранения"],
    ["saved", true, "Есть изменения"],
    ["saved", false, "Сохранено"],
  ] as const)("state %s, dirty %s reads %j", (state, dirty, label) => {
    expect(saveLabel(state, dirty)).toBe(label);
  });

  it("a reload keeps the typed title while focused or when it differs from the saved one", () => {
    expect(keepTypedTitle("Старое", "Старое", true)).toBe(true);
    expect(keepTypedTitle("Печатаю", "Старое", false)).toBe(true);
    expect(keepTypedTitle("Старое", "Старое", false)).toBe(false);
    expect(keepTypedTitle("  ", "Старое", false)).toBe(false);
  });
});

describe("creation time fields", () => {
  it("show the local minute and write UTC with milliseconds back", () => {
    expect(toDateTimeInput("2025-02-28T22:30:15.250Z")).toBe("2025-03-01T01:30");
    expect(toIsoTimestamp("2025-03-01T01:30")).toBe("2025-02-28T22:30:00.000Z");
    expect(toIsoTimestamp(toDateTimeInput("2024-12-31T21:05:00Z"))).toBe("2024-12-31T21:05:00.000Z");
  });

  it("keep the first 16 characters of text that is no time", () => {
    expect(toDateTimeInput("не дата и не время вовсе")).toBe("не дата и не вре");
  });
});

describe("checklist", () => {
  it.each([["0"], ["1001"], ["1.5"], [""], ["  "], ["abc"]])("refuses the weight %j", (text) => {
    expect(() => parseWeight(text)).toThrow(kWeightMessage);
  });

  it.each([
    ["1", 1],
    ["1000", 1000],
    ["1e3", 1000],
  ])("reads the weight %j as %s", (text, weight) => {
    expect(parseWeight(text)).toBe(weight);
  });

  it("turns pasted lines into items without list marks, in order", () => {
    expect(checklistLines("- первый\r\n\r\n* второй\n•  третий\n  -четвёртый  ")).toEqual([
      "первый",
      "второй",
      "третий",
      "четвёртый",
    ]);
    // Only one mark goes.
    expect(checklistLines("- - вложенный")).toEqual(["- вложенный"]);
  });

  it("cuts long lines by code points and refuses empty or oversized pastes whole", () => {
    const long = "😀".repeat(501);
    expect(checklistLines(long)).toEqual(["😀".repeat(500)]);
    expect(() => checklistLines(" \n-\n•  ")).toThrow("В буфере нет строк для пунктов чеклиста");
    const lines = Array.from({ length: 501 }, (_, i) => `п${i}`).join("\n");
    expect(() => checklistLines(lines)).toThrow("За один раз можно добавить не больше 500 пунктов");
    expect(checklistLines(lines.split("\n").slice(0, 500).join("\n"))).toHaveLength(500);
  });

  it("counts progress by weight, rounding halves up", () => {
    expect(checklistProgress([item("a", true, 1), item("b", false, 1), item("c", false, 6)])).toEqual({
      percent: 13,
      done: 1,
      total: 3,
    });
    // 1/8 = 12.5 %
    expect(checklistProgress([item("a", true, 1), item("b", false, 7)]).percent).toBe(13);
    expect(checklistProgress([]).percent).toBe(0);
  });

  it("moves an item by one place, never past the ends", () => {
    expect(moveByOne(["a", "b", "c"], "b", -1)).toEqual(["b", "a", "c"]);
    expect(moveByOne(["a", "b", "c"], "b", 1)).toEqual(["a", "c", "b"]);
    expect(moveByOne(["a", "b", "c"], "a", -1)).toBeNull();
    expect(moveByOne(["a", "b", "c"], "c", 1)).toBeNull();
  });

  it.each([
    ["c", "a", "before", ["c", "a", "b"]],
    ["a", "c", "after", ["b", "c", "a"]],
    ["a", "c", "before", ["b", "a", "c"]],
    ["b", "a", "after", null], // onto the lower half of the row just above: same order
    ["b", "c", "before", null],
    ["b", "b", "after", null],
  ] as const)("drops %s on %s %s", (dragged, target, side, order) => {
    expect(dropOrder(["a", "b", "c"], dragged, target, side)).toEqual(order);
  });
});

describe("history texts", () => {
  it.each([
    ["created", null, null, "Создана"],
    ["completed", null, null, "Закрыта"],
    ["reopened", null, null, "Возвращена"],
    ["priority", "Обычный", "Срочный", "Приоритет: Обычный → Срочный"],
    ["due", "без срока", "2025-03-04", "Срок: без срока → 04.03.2025"],
    ["due", "2025-03-04", null, "Срок: 04.03.2025 → —"],
    ["group", "", "Работа", "Группа: — → Работа"],
    ["group", "2025-03-04", "x", "Группа: 2025-03-04 → x"],
    ["created_at", "2025-02-28T22:30:15Z", null, "Создана: 01.03.2025, 01:30:15 → —"],
    ["tags", null, "дом, работа", "Теги: дом, работа"],
    ["tags", "x", null, "Теги: "],
    ["pinned", "нет", "да", "Закреплена"],
    ["pinned", "да", "нет", "Откреплена"],
    ["title", "a", "b", "title"],
  ] as const)("%s %j → %j", (eventType, oldValue, newValue, expected) => {
    // Read inside the test: times are local, and the zone is set for tests only.
    expect(describeEvent({ eventType, oldValue, newValue })).toBe(expected);
  });
});

describe("time entry edits", () => {
  it.each([["0"], ["1441"], [""], ["abc"], ["-5"]])("refuse %j minutes", (minutes) => {
    expect(() => readTimeEdit(minutes, "2025-03-01")).toThrow("Время должно быть от 1 минуты до 24 часов");
  });

  it("need a date and send whole minutes", () => {
    expect(() => readTimeEdit("30", "")).toThrow("Укажите дату");
    expect(readTimeEdit("90.4", "2025-03-01")).toEqual({ minutes: 90, date: "2025-03-01" });
    expect(readTimeEdit("1440", "2025-03-01").minutes).toBe(1440);
  });
});

describe("repetition editor", () => {
  const editor = (patch: Partial<RepeatEditor>): RepeatEditor => ({ ...kInitialRepeat, ...patch });

  it.each([
    [editor({ type: "interval", intervalText: "0" }), { type: "interval", days: 1 }],
    [editor({ type: "interval", intervalText: "" }), { type: "interval", days: 1 }],
    [editor({ type: "interval", intervalText: "400" }), { type: "interval", days: 365 }],
    [editor({ type: "interval", intervalText: "2.5" }), { type: "interval", days: 2.5 }],
    [editor({ type: "interval", intervalText: "-3" }), { type: "interval", days: 1 }],
    [editor({ type: "monthday", dayText: "40" }), { type: "monthday", day: 31 }],
    [editor({ type: "workdays" }), { type: "workdays" }],
    [editor({ type: "weekdays", weekdays: [4, 0] }), { type: "weekdays", days: [0, 4] }],
    [editor({ type: "none" }), null],
  ])("builds %j", (e, rule) => {
    expect(buildRule(e)).toEqual(rule);
  });

  it("needs a weekday and keeps them ascending", () => {
    expect(() => buildRule(editor({ type: "weekdays", weekdays: [] }))).toThrow("Выберите хотя бы один день недели");
    expect(toggleWeekday([0, 4], 2)).toEqual([0, 2, 4]);
    expect(toggleWeekday([0, 2, 4], 2)).toEqual([0, 4]);
    expect(kInitialRepeat.weekdays).toEqual([0]);
  });

  it("takes the stored rule over unsaved choices, and keeps the fields when the rule goes", () => {
    const unsaved = editor({ type: "monthday", dayText: "9", intervalText: "5" });
    expect(repeatFromRecurrence(unsaved, { rule: { type: "interval", days: 3 }, nextDate: "2025-03-04" })).toEqual(
      editor({ type: "interval", intervalText: "3", dayText: "9" }),
    );
    expect(
      repeatFromRecurrence(unsaved, { rule: { type: "weekdays", days: [1, 3] }, nextDate: "2025-03-04" }).weekdays,
    ).toEqual([1, 3]);
    expect(repeatFromRecurrence(unsaved, null)).toEqual({ ...unsaved, type: "none" });
  });
});
