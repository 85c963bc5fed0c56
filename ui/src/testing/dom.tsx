// Component tests in jsdom (files that start with `// @vitest-environment jsdom`): a stand-in for
// the native bridge that records every command a component sends and answers from a table, and
// the clean-up of the document and the bridge after each test.
import { cleanup } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach } from "vitest";
import type { BridgeEvent } from "../api/bridge";

export interface Sent {
  cmd: string;
  args: Record<string, unknown>;
}

/** Answers by command name; a function that throws makes the call reject with what it threw. */
export type Answers = Record<string, (args: Record<string, unknown>) => unknown>;

export interface FakeBridge {
  /** Every invoke in call order, with its arguments as they would cross the bridge. */
  sent: Sent[];
  /** The commands sent, by name, leaving out the ones named in `skip`. */
  commands(...skip: string[]): string[];
  emitted: { event: string; payload: unknown }[];
  /** Delivers an event to the page's listeners, as the native side sends one. */
  fire(event: string, payload?: unknown): void;
}

export function fakeBridge(answers: Answers = {}): FakeBridge {
  const listeners = new Set<{ event: string; handler: (e: BridgeEvent<unknown>) => void }>();
  let id = 0;
  const bridge: FakeBridge = {
    sent: [],
    emitted: [],
    commands: (...skip) => bridge.sent.map((s) => s.cmd).filter((c) => !skip.includes(c)),
    fire: (event, payload = null) => {
      for (const l of [...listeners]) if (l.event === event) l.handler({ event, id: ++id, payload });
    },
  };
  window.__VODED__ = {
    invoke: async (cmd, args = {}) => {
      bridge.sent.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
      const answer = answers[cmd];
      return answer ? answer(args) : null;
    },
    listen: async (event, handler) => {
      const entry = { event, handler };
      listeners.add(entry);
      return async () => listeners.delete(entry);
    },
    emit: async (event, payload) => {
      bridge.emitted.push({ event, payload });
      return null;
    },
    assetUrl: (path) => `asset://${path}`,
    label: "main",
  };
  return bridge;
}

/** A user of the keyboard and mouse; no delay between the keys, as fake timers would need. */
export const user = () => userEvent.setup();

afterEach(() => {
  cleanup();
  delete window.__VODED__;
});
