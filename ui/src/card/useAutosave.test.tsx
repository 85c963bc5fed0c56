// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Task } from "../api/types";
import { fakeBridge, type Answers, type FakeBridge } from "../testing/dom";
import { task } from "../testing/tasks";
import { useAutosave } from "./useAutosave";

let bridge: FakeBridge;
let errors: unknown[];
let announced: number;

beforeEach(() => {
  vi.useFakeTimers();
  errors = [];
  announced = 0;
});
afterEach(() => {
  vi.useRealTimers();
});

// The hook as the card holds it for a loaded task titled "Купить хлеб" with the content "<p>a</p>".
function mount(autosave: boolean, answers: Answers = {}) {
  bridge = fakeBridge(answers);
  const taskRef = { current: task("t1", { title: "Купить хлеб" }) as Task | null };
  const { result } = renderHook(() =>
    useAutosave({
      taskId: "t1",
      alive: { current: true },
      taskRef,
      setTask: (t) => (taskRef.current = t),
      announce: async () => void ++announced,
      showError: (e) => errors.push(e),
      clearError: () => {},
      autosaveRef: { current: autosave },
      hasTask: true,
      loaded: true,
    }),
  );
  act(() => {
    result.current.setSavedTitle("Купить хлеб");
    result.current.setTitleText("Купить хлеб");
    result.current.setSavedContent("<p>a</p>");
    result.current.setContentHtml("<p>a</p>");
  });
  return result;
}

const wait = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

describe("useAutosave", () => {
  it("stores the typed title once typing has paused, and is saving until then", async () => {
    const card = mount(true);
    act(() => card.current.setTitleText("Купить хлеб и молоко"));
    expect([card.current.saveState, card.current.dirty]).toEqual(["saving", true]);
    await wait(300);
    act(() => card.current.setTitleText("Купить хлеб и масло"));
    await wait(300);
    expect(bridge.sent).toEqual([]);
    await wait(100);
    expect(bridge.sent).toEqual([{ cmd: "task_rename", args: { id: "t1", title: "Купить хлеб и масло" } }]);
    expect([card.current.saveState, card.current.dirty, announced]).toEqual(["saved", false, 1]);
  });

  it("cancels the wait when the edit is undone", async () => {
    const card = mount(true);
    act(() => card.current.setTitleText("Купить"));
    act(() => card.current.setTitleText("Купить хлеб"));
    expect(card.current.saveState).toBe("saved");
    await wait(1000);
    expect(bridge.sent).toEqual([]);
  });

  it("waits for a hand save without autosave, then stores the title and the content in turn", async () => {
    const card = mount(false);
    act(() => {
      card.current.setTitleText("  Купить батон ");
      card.current.setContentHtml("<p>b</p>");
      card.current.setContentText("b");
    });
    await wait(1000);
    expect(bridge.sent).toEqual([]);
    expect(card.current.dirty).toBe(true);
    let saved = false;
    await act(async () => void (saved = await card.current.saveEdits()));
    expect(saved).toBe(true);
    expect(bridge.commands()).toEqual(["task_rename", "task_update_content"]);
    expect(bridge.sent[0].args).toEqual({ id: "t1", title: "Купить батон" });
    expect(card.current.dirty).toBe(false);
  });

  it("keeps the edit and shows the refusal when the title cannot be stored, and stores no content after it", async () => {
    const card = mount(false, {
      task_rename: () => {
        throw "Название задачи должно быть от 1 до 500 символов";
      },
    });
    act(() => {
      card.current.setTitleText("Другое");
      card.current.setContentHtml("<p>b</p>");
    });
    let saved = true;
    await act(async () => void (saved = await card.current.saveEdits()));
    expect(saved).toBe(false);
    expect(errors).toEqual(["Название задачи должно быть от 1 до 500 символов"]);
    expect(bridge.commands()).toEqual(["task_rename"]);
    expect([card.current.saveState, card.current.dirty]).toEqual(["error", true]);
  });
});
