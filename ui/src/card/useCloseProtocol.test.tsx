// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { EventNames } from "../api/events";
import { fakeBridge, type FakeBridge } from "../testing/dom";
import { useCloseProtocol, type CloseDeps } from "./useCloseProtocol";

let bridge: FakeBridge;
let saves: number;
let saveWorks: boolean;

beforeEach(() => {
  vi.useFakeTimers();
  bridge = fakeBridge();
  saves = 0;
  saveWorks = true;
});
afterEach(() => {
  vi.useRealTimers();
});

function mount(autosave: boolean | null, dirty: boolean) {
  const deps: CloseDeps = {
    taskId: "t1",
    tab: "checklist",
    saveEdits: async () => {
      saves += 1;
      return saveWorks;
    },
    showError: () => {},
    autosaveRef: { current: autosave },
    dirty,
    alive: { current: true },
  };
  return renderHook(() => useCloseProtocol(deps)).result;
}

const run = (fn: () => unknown) => act(async () => void (await fn()));
const closed = () => bridge.commands().includes("task_window_close");

describe("useCloseProtocol", () => {
  it.each([
    ["autosave on", true, true],
    ["nothing unsaved", false, false],
  ])("with %s it stores the tab, saves and closes at once", async (_what, autosave, dirty) => {
    const close = mount(autosave, dirty);
    await run(() => close.current.requestClose());
    expect(close.current.asking).toBe(false);
    expect(bridge.sent).toEqual([
      { cmd: "task_tab_set", args: { id: "t1", tab: "checklist" } },
      { cmd: "task_window_close", args: {} },
    ]);
    expect(saves).toBe(1);
  });

  it("asks first with autosave off and unsaved edits; its answers save and close, or just close", async () => {
    const close = mount(false, true);
    await run(() => close.current.requestClose());
    expect([close.current.asking, bridge.sent]).toEqual([true, []]);

    await run(() => close.current.finishClose(false));
    expect([close.current.asking, saves, closed()]).toEqual([false, 0, true]);
  });

  it("keeps the window open when the save fails", async () => {
    saveWorks = false;
    const close = mount(true, true);
    await run(() => close.current.finishClose(true));
    expect([saves, closed()]).toEqual([1, false]);
  });

  it("lets the window manager's close wait until the keys typed just before it have come", async () => {
    mount(true, false);
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "a" }));
    bridge.fire(EventNames.taskCloseRequested);
    await run(() => vi.advanceTimersByTimeAsync(60));
    window.dispatchEvent(new KeyboardEvent("keyup", { key: "a" }));
    await run(() => vi.advanceTimersByTimeAsync(60));
    expect(closed()).toBe(false);
    await run(() => vi.advanceTimersByTimeAsync(60));
    expect(closed()).toBe(true);
  });
});
