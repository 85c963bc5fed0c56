import { describe, expect, it } from "vitest";
import {
  hotkeyReducer,
  initialReport,
  kHotkeyIdle,
  reportFilter,
  reportReducer,
  type HotkeyAction,
  type HotkeyState,
} from "./state";

describe("hotkeyReducer", () => {
  const failed: HotkeyState = { capturing: false, error: "Сочетание занято" };
  const recording: HotkeyState = { capturing: true, error: null };
  it.each<[string, HotkeyState, HotkeyAction, HotkeyState]>([
    ["a capture starts without the last error", failed, { type: "begin" }, recording],
    ["a key that cannot be bound keeps recording", recording, { type: "refused", text: "Эту клавишу нельзя назначить" },
      { capturing: true, error: "Эту клавишу нельзя назначить" }],
    ["a refused combination ends the capture with its text", recording, { type: "failed", text: "Сочетание занято" }, failed],
    ["an end clears the error", { capturing: true, error: "x" }, { type: "end" }, kHotkeyIdle],
  ])("%s", (_what, state, action, next) => {
    expect(hotkeyReducer(state, action)).toEqual(next);
  });
});

describe("reportReducer", () => {
  it("starts on the last thirty days for every group and no tag", () => {
    const start = initialReport(new Date(2031, 4, 31, 9));
    expect(start).toEqual({ from: "2031-05-01", to: "2031-05-31", groupId: "all", tagIds: [], rows: [] });
  });

  it("changes one part of the filter at a time; a tag chosen again leaves it", () => {
    const steps = [
      { type: "from", value: "2031-04-01" },
      { type: "group", value: "g1" },
      { type: "toggleTag", id: "t1" },
      { type: "toggleTag", id: "t2" },
      { type: "toggleTag", id: "t1" },
    ] as const;
    const state = steps.reduce(reportReducer, initialReport(new Date(2031, 4, 31, 9)));
    expect(reportFilter(state)).toEqual({ from: "2031-04-01", to: "2031-05-31", groupId: "g1", tagIds: ["t2"] });
  });
});
