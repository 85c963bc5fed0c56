import { describe, expect, it } from "vitest";
import { task } from "../testing/tasks";
import {
  bulkButtons,
  bulkMenuPlace,
  bulkSets,
  bulkShares,
  checkBulkMinutes,
  checklistPlace,
  deleteConfirmTexts,
  deletedToast,
  dragWidth,
  kMinutesTooFew,
  kMinutesTooMany,
  menuKeyTarget,
  priorityToast,
  rowMenuPlace,
  runBulkAction,
  runInOrder,
  statusToast,
  timeMenuPoint,
  timeToast,
} from "./menuLogic";

describe("bulk selection", () => {
  const rows = [task("a"), task("b", { status: "done" }), task("c"), task("d", { status: "done" })];

  it("keeps display order and splits the selection by status", () => {
    const sets = bulkSets(rows, new Set(["d", "a", "b", "gone"]));
    expect(sets.selected.map((t) => t.id)).toEqual(["a", "b", "d"]);
    expect(sets.activeSelected.map((t) => t.id)).toEqual(["a"]);
    expect(sets.doneSelected.map((t) => t.id)).toEqual(["b", "d"]);
  });

  it.each([
    ["only done", ["b"], false, { due: false, priority: false, time: false, remove: true, reopen: true, complete: false }],
    ["only active", ["a", "c"], false, { due: true, priority: true, time: true, remove: true, reopen: false, complete: true }],
    ["mixed", ["a", "b"], false, { due: true, priority: true, time: true, remove: true, reopen: true, complete: true }],
    ["mixed while busy", ["a", "b"], true, { due: false, priority: false, time: false, remove: false, reopen: false, complete: false }],
  ])("enables the buttons for %s", (_name, ids, busy, expected) => {
    expect(bulkButtons(bulkSets(rows, new Set(ids)), busy)).toEqual(expected);
  });
});

describe("bulk time", () => {
  it("splits by plan and leaves unplanned tasks out when others have a plan", () => {
    const active = [task("a", { plannedMinutes: 30 }), task("b", { plannedMinutes: 60 }), task("c")];
    expect(bulkShares(active, 10)).toEqual([
      { taskId: "a", minutes: 3 },
      { taskId: "b", minutes: 7 },
    ]);
  });

  it("splits evenly in display order without plans", () => {
    expect(bulkShares([task("a"), task("b"), task("c")], 10).map((s) => s.minutes)).toEqual([4, 3, 3]);
  });

  it.each([
    ["0", { error: kMinutesTooFew }],
    ["", { error: kMinutesTooFew }],
    ["abc", { error: kMinutesTooFew }],
    ["0.9", { error: kMinutesTooFew }],
    ["-5", { error: kMinutesTooFew }],
    ["1441", { error: kMinutesTooMany }],
    ["1440", { minutes: 1440 }],
    ["12.7", { minutes: 12 }],
    [30, { minutes: 30 }],
  ])("checks the custom minutes %j", (value, expected) => {
    expect(checkBulkMinutes(value)).toEqual(expected);
  });

  it("counts the minutes and the tasks in its toast", () => {
    expect(timeToast([{ taskId: "a", minutes: 60 }, { taskId: "b", minutes: 30 }])).toBe("Добавлено 1ч 30м на 2 задачи");
    expect(timeToast([{ taskId: "a", minutes: 15 }])).toBe("Добавлено 15м на 1 задачу");
  });
});

describe("bulk texts", () => {
  it("names the priority level, or its number when it has no label", () => {
    expect(priorityToast(5, 2)).toBe("Приоритет «Критический»: 2 задачи");
    expect(priorityToast(9, 5)).toBe("Приоритет «9»: 5 задач");
  });

  it("writes status and deletion counts with Russian plurals", () => {
    expect(statusToast("done", 21)).toBe("Завершено: 21 задача");
    expect(statusToast("active", 3)).toBe("Возвращено: 3 задачи");
    expect(deletedToast(1)).toBe("Задача удалена");
    expect(deletedToast(11)).toBe("Удалено: 11 задач");
  });

  it("asks about one task by its title and about several by their number", () => {
    expect(deleteConfirmTexts([{ title: "Отчёт" }])).toEqual({
      title: "Удалить задачу?",
      message: "«Отчёт» можно будет восстановить в настройках, раздел «Удалённые».",
    });
    expect(deleteConfirmTexts([{ title: "a" }, { title: "b" }])).toEqual({
      title: "Удалить выбранные задачи (2)?",
      message: "Выбранные задачи (2) можно будет восстановить в настройках, раздел «Удалённые».",
    });
  });
});

describe("runInOrder", () => {
  it("stops at the first failure and keeps what went before", async () => {
    const calls: string[] = [];
    const result = await runInOrder(["a", "b", "c"], async (x) => {
      calls.push(x);
      if (x === "b") throw "Задача не найдена";
    });
    expect(calls).toEqual(["a", "b"]);
    expect(result).toEqual({ done: ["a"], error: "Задача не найдена", failed: true });
  });

  it("waits for each step before the next", async () => {
    const log: string[] = [];
    await runInOrder([1, 2], async (n) => {
      log.push(`start ${n}`);
      await new Promise((r) => setTimeout(r, 5));
      log.push(`end ${n}`);
    });
    expect(log).toEqual(["start 1", "end 1", "start 2", "end 2"]);
  });
});

describe("placement", () => {
  const box = (left: number, top: number, bottom: number) => ({ left, top, bottom });

  it("moves the row menu inside the window", () => {
    expect(rowMenuPlace(100, 100, 400, 700)).toEqual({ left: 100, top: 100 });
    expect(rowMenuPlace(390, 690, 400, 700)).toEqual({ left: 210, top: 400 });
  });

  it("opens the time menu under its button, inside the window", () => {
    expect(timeMenuPoint(box(300, 80, 100), 400, 700)).toEqual({ x: 210, y: 104 });
    expect(timeMenuPoint(box(20, 600, 620), 400, 700)).toEqual({ x: 20, y: 470 });
  });

  it("keeps the checklist pop-up at least 8 px inside", () => {
    expect(checklistPlace(box(380, 650, 670), 400, 700)).toEqual({ x: 132, y: 440 });
    expect(checklistPlace(box(2, 0, 0), 200, 200)).toEqual({ x: 8, y: 8 });
  });

  it("opens the bulk menu above its button", () => {
    expect(bulkMenuPlace(box(300, 600, 630), 400, 700)).toEqual({ x: 180, bottom: 106 });
    expect(bulkMenuPlace(box(0, 800, 830), 100, 700)).toEqual({ x: 8, bottom: 8 });
  });
});

describe("menuKeyTarget", () => {
  it.each([
    ["ArrowDown", 2, 3, 0],
    ["ArrowDown", -1, 3, 0],
    ["ArrowUp", 0, 3, 2],
    ["ArrowUp", -1, 3, 2],
    ["Home", 1, 3, 0],
    ["End", 0, 3, 2],
    ["a", 0, 3, null],
    ["ArrowDown", -1, 0, null],
  ])("%s from %i of %i goes to %s", (key, current, count, expected) => {
    expect(menuKeyTarget(key, current, count)).toBe(expected);
  });
});

describe("dragWidth", () => {
  it.each([
    ["right edge, dragged left widens", 380, 1000, 950, "right", 430],
    ["left edge, dragged right widens", 380, 100, 150, "left", 430],
    ["never below 320", 380, 1000, 1500, "right", 320],
    ["never above 600", 380, 1000, 100, "right", 600],
    ["rounded", 380, 100, 100.6, "left", 381],
  ] as const)("%s", (_name, width, startX, x, edge, expected) => {
    expect(dragWidth(width, startX, x, edge)).toBe(expected);
  });
});

describe("runBulkAction", () => {
  function fakeDeps(log: string[]) {
    return {
      setBusy: (b: boolean) => log.push(`busy ${b}`),
      reload: async () => log.push("reload"),
      broadcast: async (id: string) => log.push(`broadcast ${id}`),
      showError: (e: unknown) => log.push(`error ${String(e)}`),
      showToast: (t: string) => log.push(`toast ${t}`),
    };
  }

  it("reloads once, then broadcasts each task in order, then shows the toast", async () => {
    const log: string[] = [];
    await runBulkAction(
      [task("a"), task("b")],
      async (t) => log.push(`set ${t.id}`),
      (done) => {
        log.push("after");
        return `${done.length}`;
      },
      fakeDeps(log),
    );
    expect(log).toEqual([
      "busy true",
      "set a",
      "set b",
      "after",
      "reload",
      "broadcast a",
      "broadcast b",
      "toast 2",
      "busy false",
    ]);
  });

  it("stops at a failure with no reload, broadcast or toast, and clears the busy flag", async () => {
    const log: string[] = [];
    await runBulkAction(
      [task("a"), task("b"), task("c")],
      async (t) => {
        log.push(`set ${t.id}`);
        if (t.id === "b") throw "Задача не найдена";
      },
      () => "never",
      fakeDeps(log),
    );
    expect(log).toEqual(["busy true", "set a", "set b", "error Задача не найдена", "busy false"]);
  });
});
