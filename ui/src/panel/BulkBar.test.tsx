// @vitest-environment jsdom
import { render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import type { Task } from "../api/types";
import { fakeBridge, user, type FakeBridge } from "../testing/dom";
import { recordingOps, WithPanel, type RecordingOps } from "../testing/panel";
import { task } from "../testing/tasks";
import { BulkBar } from "./BulkBar";

const rows = [
  task("a", { title: "Первая", plannedMinutes: 60 }),
  task("b", { title: "Вторая", status: "done" }),
  task("c", { title: "Третья", plannedMinutes: 120 }),
];

let bridge: FakeBridge;
let ops: RecordingOps;
let kept: Task[];
let cleared: number;

beforeEach(() => {
  bridge = fakeBridge();
  ops = recordingOps();
  kept = [];
  cleared = 0;
});

function showBar(ids: string[], busy = false) {
  return render(
    <WithPanel ops={ops}>
      {(menus) => (
        <BulkBar
          rows={rows}
          selectedIds={new Set(ids)}
          menus={{ ...menus, bulkBusy: busy || menus.bulkBusy }}
          setKeptDone={(f) => (kept = f(kept))}
          clearSelection={() => ++cleared}
          closeDropdown={() => {}}
        />
      )}
    </WithPanel>,
  );
}

const bar = () => within(screen.getByRole("toolbar", { name: "Действия для выделенных задач" }));
const sent = (cmd: string) => bridge.sent.filter((s) => s.cmd === cmd).map((s) => s.args);

describe("BulkBar", () => {
  it("is not drawn without a selected row on screen", () => {
    expect(showBar([]).container.innerHTML).toBe("");
    expect(showBar(["gone"]).container.innerHTML).toBe("");
  });

  it.each([
    [["b"], false, { Срок: false, Приоритет: false, Время: false, Удалить: true, Вернуть: true, Завершить: false }],
    [["a", "c"], false, { Срок: true, Приоритет: true, Время: true, Удалить: true, Вернуть: false, Завершить: true }],
    [["a", "b"], true, { Срок: false, Приоритет: false, Время: false, Удалить: false, Вернуть: false, Завершить: false }],
  ])("with %j selected (busy %s) offers what applies", (ids, busy, enabled) => {
    showBar(ids, busy);
    expect(bar().getByTestId("bulk-count").textContent).toBe(String(ids.length));
    for (const [label, on] of Object.entries(enabled)) {
      expect(bar().getByRole("button", { name: label }).hasAttribute("disabled"), label).toBe(!on);
    }
  });

  it("sets a priority on the active selected tasks in display order and closes its menu", async () => {
    showBar(["c", "b", "a"]);
    await user().click(bar().getByRole("button", { name: "Приоритет" }));
    const menu = screen.getByTestId("bulk-menu");
    expect(within(menu).getByText("Приоритет выбранных")).toBeTruthy();
    await user().click(within(menu).getByRole("button", { name: "Высокий" }));
    expect(sent("task_set_priority")).toEqual([{ id: "a", priority: 3 }, { id: "c", priority: 3 }]);
    expect(ops.toasts.map((t) => t.text)).toEqual(["Приоритет «Высокий»: 2 задачи"]);
    expect(screen.queryByTestId("bulk-menu")).toBeNull();
    expect(bridge.emitted.map((e) => (e.payload as { taskId: string }).taskId)).toEqual(["a", "c"]);
  });

  it("a second press on the same button closes its menu", async () => {
    showBar(["a"]);
    await user().click(bar().getByRole("button", { name: "Срок" }));
    expect(screen.getByText("Срок для выбранных")).toBeTruthy();
    await user().click(bar().getByRole("button", { name: "Срок" }));
    expect(screen.queryByTestId("bulk-menu")).toBeNull();
  });

  it("shares typed minutes by the planned time, and refuses a number that is no whole minute count", async () => {
    showBar(["a", "c"]);
    await user().click(bar().getByRole("button", { name: "Время" }));
    const field = screen.getByPlaceholderText("Своё, мин");
    expect(document.activeElement).toBe(field);
    await user().type(field, "0{Enter}");
    expect(ops.errors).toHaveLength(1);
    expect(sent("time_add")).toEqual([]);

    await user().clear(field);
    await user().type(field, "90{Enter}");
    expect(sent("time_add")).toEqual([{ taskId: "a", minutes: 30 }, { taskId: "c", minutes: 60 }]);
    expect(ops.toasts.map((t) => t.text)).toEqual(["Добавлено 1ч 30м на 2 задачи"]);
  });

  it("completes only the active ones, keeping them on screen as done rows", async () => {
    showBar(["a", "b"]);
    await user().click(bar().getByRole("button", { name: "Завершить" }));
    expect(sent("task_set_status")).toEqual([{ id: "a", status: "done" }]);
    expect(kept.map((t) => [t.id, t.status])).toEqual([["a", "done"]]);
    expect(ops.toasts.map((t) => t.text)).toEqual(["Завершено: 1 задача"]);
  });

  it("deletes after the confirmation, and the toast's Вернуть restores every deleted task", async () => {
    showBar(["a", "b"]);
    await user().click(bar().getByRole("button", { name: "Удалить" }));
    expect(sent("task_delete")).toEqual([]);
    const [request] = ops.confirms;
    expect(request.title).toBe("Удалить выбранные задачи (2)?");

    await request.action();
    expect(sent("task_delete")).toEqual([{ id: "a" }, { id: "b" }]);
    expect(cleared).toBe(1);
    const [toast] = ops.toasts;
    expect([toast.text, toast.actionLabel]).toEqual(["Удалено: 2 задачи", "Вернуть"]);

    await toast.action!();
    expect(sent("task_restore")).toEqual([{ id: "a" }, { id: "b" }]);
  });
});
