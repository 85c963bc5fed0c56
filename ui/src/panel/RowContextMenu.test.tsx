// @vitest-environment jsdom
import { act, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import type { Task } from "../api/types";
import { dateKeyInDays } from "../look/dates";
import { fakeBridge, user, type Answers, type FakeBridge } from "../testing/dom";
import { recordingOps, WithPanel, type RecordingOps } from "../testing/panel";
import { task } from "../testing/tasks";
import type { PanelMenus } from "./menuState";
import { RowContextMenu } from "./RowContextMenu";
import type { RowMenuKind } from "./TaskList";

const row = task("a", { title: "Купить хлеб" });

let bridge: FakeBridge;
let ops: RecordingOps;
let kept: Task[];

beforeEach(() => {
  ops = recordingOps();
  kept = [row];
});

// Shows the row menu of `kind` for task "a", as a right click on the row does.
function openMenu(kind: RowMenuKind, answers: Answers = {}) {
  bridge = fakeBridge(answers);
  let menus!: PanelMenus;
  render(
    <WithPanel ops={ops}>
      {(m) => {
        menus = m;
        return <RowContextMenu menus={m} rows={[row]} setKeptDone={(f) => (kept = f(kept))} />;
      }}
    </WithPanel>,
  );
  act(() => menus.setRowMenu({ taskId: "a", kind, x: 10, y: 10 }));
  return within(screen.getByTestId("row-menu"));
}

const items = (menu: ReturnType<typeof openMenu>) => menu.getAllByRole("button").map((b) => b.textContent);
const menuShown = () => screen.queryByTestId("row-menu") !== null;

describe("RowContextMenu", () => {
  it("offers the general entries for the row's state and hands the pin to the panel", async () => {
    const menu = openMenu("general");
    expect(menu.getByText("Задача")).toBeTruthy();
    expect(items(menu)).toEqual(["Открыть", "Закрепить", "Завершить", "Удалить"]);
    await user().click(menu.getByRole("button", { name: "Закрепить" }));
    expect(ops.togglePinned).toHaveBeenCalledWith(row);
    expect(menuShown()).toBe(false);
  });

  it.each<[string, RowMenuKind, string, string, Record<string, unknown>]>([
    ["a priority", "priority", "Срочный", "task_set_priority", { id: "a", priority: 4 }],
    ["a due preset", "due", "Завтра", "task_set_due", { id: "a", dueDate: dateKeyInDays(1) }],
    ["no due date", "due", "Убрать срок", "task_set_due", { id: "a", dueDate: null }],
    ["a time preset", "time", "+30м", "time_add", { taskId: "a", minutes: 30 }],
  ])("sends %s, closes, reloads and announces the change", async (_what, kind, label, cmd, args) => {
    const menu = openMenu(kind);
    await user().click(menu.getByRole("button", { name: label }));
    expect(bridge.sent).toEqual([{ cmd, args }]);
    expect(menuShown()).toBe(false);
    expect(ops.reloadList).toHaveBeenCalledTimes(1);
    expect(bridge.emitted).toEqual([{ event: "task-changed", payload: expect.objectContaining({ taskId: "a" }) }]);
  });

  it("takes a chosen date from the field that Выбрать дату… shows", async () => {
    const menu = openMenu("due");
    await user().click(menu.getByRole("button", { name: "Выбрать дату…" }));
    const field = screen.getByTestId("row-menu").querySelector<HTMLInputElement>('input[type="date"]')!;
    expect(document.activeElement).toBe(field);
    await user().type(field, "2031-05-17");
    expect(bridge.sent).toEqual([{ cmd: "task_set_due", args: { id: "a", dueDate: "2031-05-17" } }]);
  });

  it("shows a refusal as it came and reports nothing else", async () => {
    const menu = openMenu("priority", {
      task_set_priority: () => {
        throw "Задача не найдена";
      },
    });
    await user().click(menu.getByRole("button", { name: "Низкий" }));
    expect(ops.errors).toEqual(["Задача не найдена"]);
    expect(ops.reloadList).not.toHaveBeenCalled();
    expect(bridge.emitted).toEqual([]);
  });

  it("deletes only after the confirmation; the toast's Вернуть restores the task", async () => {
    const menu = openMenu("general");
    await user().click(menu.getByRole("button", { name: "Удалить" }));
    expect(menuShown()).toBe(false);
    expect(bridge.sent).toEqual([]);
    const [request] = ops.confirms;
    expect([request.title, request.message]).toEqual([
      "Удалить задачу?",
      "«Купить хлеб» можно будет восстановить в настройках, раздел «Удалённые».",
    ]);

    await request.action();
    expect(bridge.commands()).toEqual(["task_delete"]);
    expect(kept).toEqual([]);
    const [toast] = ops.toasts;
    expect([toast.text, toast.actionLabel]).toEqual(["Задача удалена", "Вернуть"]);
    await toast.action!();
    expect(bridge.sent.at(-1)).toEqual({ cmd: "task_restore", args: { id: "a" } });
  });
});
