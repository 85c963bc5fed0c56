// The settings screen's own state, as reducers: the hot-key capture and the time report's filter
// and rows. The screen keeps them (see hooks.ts), so what a tab holds survives a switch to another
// tab and back.
import type { TimeReportRow } from "../api/types";
import { defaultPeriod, toggledTag } from "./logic";

// ---- hot key capture ----

export interface HotkeyState {
  /** The field is recording: the next combination becomes the hot key. */
  capturing: boolean;
  /** Shown under the field instead of its hint. */
  error: string | null;
}

export type HotkeyAction =
  | { type: "begin" }
  | { type: "end" }
  | { type: "refused"; text: string }
  | { type: "failed"; text: string };

export const kHotkeyIdle: HotkeyState = { capturing: false, error: null };

export function hotkeyReducer(state: HotkeyState, action: HotkeyAction): HotkeyState {
  switch (action.type) {
    case "begin":
    case "end":
      // Starting over, cancelling and a stored hot key all clear the last error.
      return { capturing: action.type === "begin", error: null };
    case "refused":
      // A key that cannot be bound: the capture goes on for the next one.
      return { ...state, error: action.text };
    case "failed":
      // The native side refused the combination: the capture is over, its text stays.
      return { capturing: false, error: action.text };
  }
}

// ---- time report ----

export interface ReportState {
  from: string;
  to: string;
  /** "all", "none" or a group id. */
  groupId: string;
  tagIds: string[];
  rows: TimeReportRow[];
}

export type ReportAction =
  | { type: "from" | "to" | "group"; value: string }
  | { type: "toggleTag"; id: string }
  | { type: "rows"; rows: TimeReportRow[] };

export function initialReport(now: Date = new Date()): ReportState {
  return { ...defaultPeriod(now), groupId: "all", tagIds: [], rows: [] };
}

export function reportReducer(state: ReportState, action: ReportAction): ReportState {
  switch (action.type) {
    case "from":
      return { ...state, from: action.value };
    case "to":
      return { ...state, to: action.value };
    case "group":
      return { ...state, groupId: action.value };
    case "toggleTag":
      return { ...state, tagIds: toggledTag(state.tagIds, action.id) };
    case "rows":
      return { ...state, rows: action.rows };
  }
}

/** The report's filter as the report commands take it. */
export function reportFilter(state: ReportState) {
  return { from: state.from, to: state.to, groupId: state.groupId, tagIds: state.tagIds };
}
