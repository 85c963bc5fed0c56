// @vitest-environment jsdom
import { act, render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { Task } from "../api/types";
import { fakeBridge } from "../testing/dom";
import { task } from "../testing/tasks";
import { useReloadsAttribute, useTaskList, type ListQuery, type TaskListState } from "./hooks";

const query: ListQuery = { modes: ["today"], groupFilter: ["all"], search: "", tagIds: [] };
const noop = () => {};

describe("useTaskList", () => {
  it("counts every reload, but renders the panel anew only when an answer changed", async () => {
    // The bridge hands an unchanged answer back as the very same value.
    const groups = [{ id: "g", name: "Дом", color: "#ff0000" }];
    const tags = [{ id: "t", name: "срочно", color: "#00ff00" }];
    const counters = { active: 2, today: 1 };
    let list: Task[] = [task("a"), task("b")];
    fakeBridge({ groups_list: () => groups, tags_list: () => tags, counters: () => counters, voded_list: () => list });

    // What the panel shows under it: React may call the panel itself to find its state unchanged,
    // but then renders nothing under it.
    let renders = 0;
    function Rows({ tasks }: { tasks: readonly Task[] }) {
      renders++;
      return <span>{tasks.length}</span>;
    }
    let state!: TaskListState;
    function Panel() {
      state = useTaskList(query, noop, noop);
      return (
        <div data-testid="shell" ref={useReloadsAttribute(state.reloads)}>
          <Rows tasks={state.tasks} />
        </div>
      );
    }
    const { getByTestId } = render(<Panel />);
    const shell = getByTestId("shell");
    for (let i = 0; i < 3; i++) await act(() => state.reload());
    expect(state.tasks.map((t) => t.id)).toEqual(["a", "b"]);
    const settled = renders;
    const shown = state.tasks;

    for (let i = 0; i < 2; i++) await act(() => state.reload());
    expect(renders).toBe(settled);
    expect(state.tasks).toBe(shown);
    expect(state.reloads.get()).toBe(5);
    expect(shell.dataset.reloads).toBe("5");

    list = [task("a")];
    await act(() => state.reload());
    expect(renders).toBeGreaterThan(settled);
    expect(state.tasks.map((t) => t.id)).toEqual(["a"]);
    expect(shell.dataset.reloads).toBe("6");
  });
});
