import { describe, expect, it } from "vitest";
import { task } from "../testing/tasks";
import {
  contextReducer,
  kDefaultContext,
  kNoSearch,
  kNoSelection,
  kToolbarClosed,
  searchReducer,
  selectionReducer,
  toolbarReducer,
  type SearchAction,
  type ToolbarAction,
  type ToolbarPopups,
} from "./state";

const order = ["a", "b", "c", "d"];
const ids = (s: { ids: ReadonlySet<string> }) => [...s.ids].sort();

describe("selectionReducer", () => {
  it("toggles with Ctrl, takes the range from the anchor with Shift, and only moves the anchor on a plain click", () => {
    let sel = selectionReducer(kNoSelection, { type: "click", id: "b", with: "ctrl", order });
    sel = selectionReducer(sel, { type: "click", id: "d", with: "shift", order });
    expect([ids(sel), sel.anchor]).toEqual([["b", "c", "d"], "b"]);
    sel = selectionReducer(sel, { type: "click", id: "a", with: null, order });
    expect([ids(sel), sel.anchor]).toEqual([["b", "c", "d"], "a"]);
  });

  it("selects every unpinned row, keeps only rows still shown, and clears", () => {
    const rows = [task("a"), task("b", { pinned: true }), task("c")];
    let sel = selectionReducer(kNoSelection, { type: "all", rows });
    expect(ids(sel)).toEqual(["a", "c"]);
    const kept = selectionReducer(sel, { type: "keep", present: new Set(["a", "c"]) });
    expect(kept).toBe(sel);
    sel = selectionReducer(sel, { type: "keep", present: new Set(["c"]) });
    expect(ids(sel)).toEqual(["c"]);
    expect(selectionReducer(sel, { type: "clear" })).toEqual(kNoSelection);
    expect(selectionReducer(kNoSelection, { type: "clear" })).toBe(kNoSelection);
  });
});

describe("toolbarReducer", () => {
  const group: ToolbarPopups = { dropdown: "group", tagPanel: false };
  const tags: ToolbarPopups = { dropdown: null, tagPanel: true };
  it.each<[string, ToolbarPopups, ToolbarAction, ToolbarPopups]>([
    ["a dropdown opens and closes the tag panel", tags, { type: "dropdown", which: "mode" }, { dropdown: "mode", tagPanel: false }],
    ["its own button closes a dropdown", group, { type: "dropdown", which: "group" }, kToolbarClosed],
    ["another dropdown's button switches over", group, { type: "dropdown", which: "mode" }, { dropdown: "mode", tagPanel: false }],
    ["the tag button closes the dropdown", group, { type: "tagPanel" }, tags],
    ["the tag button closes the tag panel", tags, { type: "tagPanel" }, kToolbarClosed],
    ["closing the dropdown leaves the tag panel", { dropdown: "mode", tagPanel: true }, { type: "closeDropdown" }, tags],
    ["closing the tag panel leaves the dropdown", { dropdown: "group", tagPanel: true }, { type: "closeTagPanel" }, group],
    ["closing closes both", { dropdown: "group", tagPanel: true }, { type: "close" }, kToolbarClosed],
  ])("%s", (_what, state, action, next) => {
    expect(toolbarReducer(state, action)).toEqual(next);
  });

  it("answers the same state when there is nothing to close", () => {
    for (const type of ["close", "closeDropdown", "closeTagPanel"] as const) {
      expect(toolbarReducer(kToolbarClosed, { type })).toBe(kToolbarClosed);
    }
  });
});

describe("searchReducer", () => {
  const run = (...actions: SearchAction[]) => actions.reduce(searchReducer, kNoSearch);
  it.each<[string, SearchAction[], object]>([
    ["each opening asks for the focus again", [{ type: "open" }, { type: "open" }], { open: true, focus: 2 }],
    ["the query follows the text only when it settles", [{ type: "text", text: "хлеб" }], { text: "хлеб", query: "" }],
    ["a settled text is the query", [{ type: "text", text: "хлеб" }, { type: "settle" }], { text: "хлеб", query: "хлеб" }],
    ["closing keeps the query", [{ type: "open" }, { type: "text", text: "x" }, { type: "settle" }, { type: "close" }],
      { text: "x", query: "x", open: false }],
    ["a blur closes an empty field", [{ type: "open" }, { type: "blur" }], { open: false }],
    ["a blur leaves a field with text", [{ type: "open" }, { type: "text", text: "x" }, { type: "blur" }], { open: true }],
    ["emptying keeps the field open", [{ type: "open" }, { type: "text", text: "x" }, { type: "settle" }, { type: "empty" }],
      { text: "", query: "", open: true }],
    ["clearing closes it", [{ type: "open" }, { type: "text", text: "x" }, { type: "settle" }, { type: "clear" }],
      { text: "", query: "", open: false }],
  ])("%s", (_what, actions, expected) => {
    expect(run(...actions)).toMatchObject(expected);
  });
});

describe("contextReducer", () => {
  const groups = [{ id: "g1", name: "Дом", color: "#2f9e44", sortOrder: 0 }];

  it("takes the stored context, keeping a list that did not change", () => {
    const next = contextReducer(kDefaultContext, { type: "stored", modes: ["todayAndEarlier"], groupFilter: ["g1"] });
    expect(next).toEqual({ modes: ["todayAndEarlier"], groupFilter: ["g1"], arrived: true });
    expect(next.modes).toBe(kDefaultContext.modes);
  });

  it("answers the same state for the same modes or filter", () => {
    expect(contextReducer(kDefaultContext, { type: "modes", modes: ["todayAndEarlier"] })).toBe(kDefaultContext);
    expect(contextReducer(kDefaultContext, { type: "groupFilter", groupFilter: ["all"] })).toBe(kDefaultContext);
    expect(contextReducer(kDefaultContext, { type: "modes", modes: ["today", "tomorrow"] }).modes).toEqual(["today", "tomorrow"]);
  });

  it("cuts a filter back to the groups that exist once they are known", () => {
    const state = { ...kDefaultContext, groupFilter: ["g1", "gone", "none"] };
    expect(contextReducer(state, { type: "groups", groups }).groupFilter).toEqual(["g1", "none"]);
    // No groups at all may mean they have not loaded yet.
    expect(contextReducer(state, { type: "groups", groups: [] })).toBe(state);
  });
});
