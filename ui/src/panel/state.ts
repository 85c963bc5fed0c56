// The panel's own state, as reducers: the row selection, the toolbar's pop-ups, the search field
// and the list context (list modes and group filter) that is stored for the next start.
import type { Group, ListMode, Task } from "../api/types";
import {
  ALL_GROUPS,
  ctrlSelect,
  kDefaultMode,
  pruneGroupFilter,
  pruneSelection,
  sameList,
  selectAllUnpinned,
  shiftSelect,
  type Selection,
} from "./helpers";
import type { ToolbarDropdown } from "./Toolbar";

// ---- selection ----

export const kNoSelection: Selection = { ids: new Set(), anchor: null };

export type SelectionAction =
  /** A click on a row: with Ctrl or Meta it toggles the row, with Shift it selects the range,
   * a plain click only moves the anchor (and opens the task). `order` is the display order. */
  | { type: "click"; id: string; with: "ctrl" | "shift" | null; order: readonly string[] }
  | { type: "all"; rows: readonly Task[] }
  | { type: "clear" }
  /** Rows that are no longer shown leave the selection. */
  | { type: "keep"; present: ReadonlySet<string> };

export function selectionReducer(sel: Selection, action: SelectionAction): Selection {
  switch (action.type) {
    case "click":
      if (action.with === "ctrl") return ctrlSelect(sel, action.id, action.order);
      if (action.with === "shift") return shiftSelect(sel, action.id, action.order);
      return { ids: sel.ids, anchor: action.id };
    case "all":
      return selectAllUnpinned(action.rows);
    case "clear":
      return sel.ids.size === 0 && sel.anchor === null ? sel : kNoSelection;
    case "keep":
      return pruneSelection(sel, action.present) ?? sel;
  }
}

// ---- toolbar pop-ups ----

/** The toolbar's dropdown and the tag panel under it: at most one of them is open. */
export interface ToolbarPopups {
  dropdown: ToolbarDropdown | null;
  tagPanel: boolean;
}

export type ToolbarAction =
  | { type: "dropdown"; which: ToolbarDropdown }
  | { type: "tagPanel" }
  | { type: "closeDropdown" }
  | { type: "closeTagPanel" }
  | { type: "close" };

export const kToolbarClosed: ToolbarPopups = { dropdown: null, tagPanel: false };

export function toolbarReducer(state: ToolbarPopups, action: ToolbarAction): ToolbarPopups {
  switch (action.type) {
    case "dropdown":
      return { dropdown: state.dropdown === action.which ? null : action.which, tagPanel: false };
    case "tagPanel":
      return { dropdown: null, tagPanel: !state.tagPanel };
    case "closeDropdown":
      return state.dropdown === null ? state : { ...state, dropdown: null };
    case "closeTagPanel":
      return state.tagPanel ? { ...state, tagPanel: false } : state;
    case "close":
      return state.dropdown === null && !state.tagPanel ? state : kToolbarClosed;
  }
}

// ---- search ----

export interface SearchState {
  /** What the field holds. */
  text: string;
  /** What the list is searched for: the text once typing has paused. */
  query: string;
  open: boolean;
  /** Counts the requests to focus the field (Ctrl+F), so each one focuses it again. */
  focus: number;
}

export type SearchAction =
  | { type: "open" }
  | { type: "text"; text: string }
  | { type: "settle" }
  | { type: "close" }
  /** The field lost the focus: an empty field closes. */
  | { type: "blur" }
  /** No text and no query; the field stays as it is. */
  | { type: "empty" }
  /** No text, no query, and the field closed. */
  | { type: "clear" };

export const kNoSearch: SearchState = { text: "", query: "", open: false, focus: 0 };

export function searchReducer(state: SearchState, action: SearchAction): SearchState {
  switch (action.type) {
    case "open":
      return { ...state, open: true, focus: state.focus + 1 };
    case "text":
      return { ...state, text: action.text };
    case "settle":
      return state.query === state.text ? state : { ...state, query: state.text };
    case "close":
      return { ...state, open: false };
    case "blur":
      return state.text === "" ? { ...state, open: false } : state;
    case "empty":
      return { ...state, text: "", query: "" };
    case "clear":
      return { ...state, text: "", query: "", open: false };
  }
}

// ---- list context ----

/** The list modes and group filter, as stored for the next start. */
export interface ListContext {
  modes: ListMode[];
  groupFilter: string[];
  /** The stored context has been read: only from then on is a change stored. */
  arrived: boolean;
}

export type ContextAction =
  | { type: "stored"; modes: ListMode[]; groupFilter: string[] }
  | { type: "modes"; modes: ListMode[] }
  | { type: "groupFilter"; groupFilter: string[] }
  /** A filter naming groups that are gone is cut back once the groups are known. */
  | { type: "groups"; groups: readonly Group[] };

export const kDefaultContext: ListContext = { modes: [kDefaultMode], groupFilter: [ALL_GROUPS], arrived: false };

// An unchanged list keeps its identity, so nothing that depends on it runs again.
const same = <T extends string>(old: T[], next: T[]) => (sameList(old, next) ? old : next);

export function contextReducer(state: ListContext, action: ContextAction): ListContext {
  switch (action.type) {
    case "stored":
      return { modes: same(state.modes, action.modes), groupFilter: same(state.groupFilter, action.groupFilter), arrived: true };
    case "modes": {
      const modes = same(state.modes, action.modes);
      return modes === state.modes ? state : { ...state, modes };
    }
    case "groupFilter": {
      const groupFilter = same(state.groupFilter, action.groupFilter);
      return groupFilter === state.groupFilter ? state : { ...state, groupFilter };
    }
    case "groups": {
      const next = pruneGroupFilter(state.groupFilter, action.groups);
      return next ? { ...state, groupFilter: next } : state;
    }
  }
}
