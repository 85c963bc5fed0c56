import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  broadcastTaskChange,
  cardShouldReload,
  makeCardSourceId,
  panelShouldReload,
  readTaskChanged,
  subscribe,
} from "./events";

interface PendingListen {
  event: string;
  handler: (e: { event: string; id: number; payload: unknown }) => void;
  resolve: (unlisten: () => Promise<unknown>) => void;
  reject: (error: unknown) => void;
}

let pending: PendingListen[] = [];
let emitted: { event: string; payload: unknown }[] = [];

beforeEach(() => {
  pending = [];
  emitted = [];
  vi.stubGlobal("window", {
    __VODED__: {
      listen: (event: string, handler: PendingListen["handler"]) =>
        new Promise((resolve, reject) => pending.push({ event, handler, resolve, reject })),
      emit: (event: string, payload: unknown) => {
        emitted.push({ event, payload });
        return Promise.resolve(null);
      },
    },
  });
});

afterEach(() => {
  vi.unstubAllGlobals();
});

const flush = () => new Promise((r) => setTimeout(r, 0));

describe("subscribe", () => {
  it("hands the handler the payload only", async () => {
    const got: unknown[] = [];
    subscribe("theme-changed", (p) => got.push(p));
    pending[0].resolve(() => Promise.resolve(null));
    await flush();
    pending[0].handler({ event: "theme-changed", id: 1, payload: "dark" });
    expect(got).toEqual(["dark"]);
  });

  it("drops a subscription whose view went away before the registration answered", async () => {
    const unlisten = vi.fn(() => Promise.resolve(null));
    const handler = vi.fn();
    const stop = subscribe("task-changed", handler);
    stop(); // StrictMode's trial unmount
    pending[0].resolve(unlisten);
    await flush();
    expect(unlisten).toHaveBeenCalledTimes(1);
    pending[0].handler({ event: "task-changed", id: 1, payload: null });
    expect(handler).not.toHaveBeenCalled();
  });

  it("unlistens once when stopped after registration, however often it is stopped", async () => {
    const unlisten = vi.fn(() => Promise.reject("gone"));
    const stop = subscribe("task-changed", () => {});
    pending[0].resolve(unlisten);
    await flush();
    stop();
    stop();
    await flush();
    expect(unlisten).toHaveBeenCalledTimes(1);
  });

  it("ignores a failed registration", async () => {
    const stop = subscribe("task-changed", () => {});
    pending[0].reject("invalid event name");
    await flush();
    expect(() => stop()).not.toThrow();
  });
});

describe("task-changed", () => {
  it("sends the task id and the source to every window", async () => {
    await broadcastTaskChange("t1", "card-abc-1");
    expect(emitted).toEqual([{ event: "task-changed", payload: { taskId: "t1", source: "card-abc-1" } }]);
  });

  it.each([
    ["the native side's event without payload", null, true],
    ["a card's change", { taskId: "t1", source: "card-abc-1" }, true],
    ["the panel's own change", { taskId: "t1", source: "list" }, false],
    ["a bare task id", "t1", true],
  ])("the panel reloads on %s: %s", (_name, payload, reload) => {
    expect(panelShouldReload(payload)).toBe(reload);
  });

  const own = "card-xyz-1700000000000";
  it.each([
    ["no payload", null, false],
    ["the panel's change of this task", { taskId: "t1", source: "list" }, true],
    ["its own change", { taskId: "t1", source: own }, false],
    ["another card's change", { taskId: "t1", source: "card-other-1" }, true],
    ["a change of another task", { taskId: "t2", source: "list" }, false],
    ["a text payload naming this task", "t1", true],
    ["an object without text keys", { taskId: 5, source: "list" }, false],
    ["a list", ["t1"], false],
  ])("a card of t1 on %s", (_name, payload, reload) => {
    expect(cardShouldReload(payload, "t1", own)).toBe(reload);
  });

  it("reads a source that is no text as no source", () => {
    expect(readTaskChanged({ taskId: "t1", source: 7 })).toEqual({ taskId: "t1", source: null });
  });
});

describe("card source ids", () => {
  it("are card-, a base-36 text, - and the load time", () => {
    expect(makeCardSourceId(() => 0.5, () => 1700000000000)).toBe("card-i-1700000000000");
    expect(makeCardSourceId()).toMatch(/^card-[0-9a-z]+-\d+$/);
  });

  it("differ between page loads made at the same millisecond", () => {
    const now = () => 1700000000000;
    expect(makeCardSourceId(Math.random, now)).not.toBe(makeCardSourceId(Math.random, now));
  });
});

describe("the page's own source", () => {
  async function loadedAt(search: string) {
    vi.resetModules();
    vi.stubGlobal("window", { location: { search }, __VODED__: { emit: () => Promise.resolve(null) } });
    return import("./events");
  }

  it("is the panel's in window main", async () => {
    const events = await loadedAt("");
    expect(events.pageSourceId()).toBe("list");
  });

  it("is the card's, fixed for the page's life, in a task window", async () => {
    const events = await loadedAt("?view=task&id=t1");
    expect(events.pageSourceId()).toMatch(/^card-[0-9a-z]+-\d+$/);
    expect(events.pageSourceId()).toBe(events.cardSourceId());
  });
});
