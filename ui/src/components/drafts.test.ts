import { describe, expect, it } from "vitest";
import { draftsReducer, kNoDrafts } from "./drafts";

describe("draftsReducer", () => {
  it("keeps the group's and the tag's drafts apart, and a creation empties only its own", () => {
    let drafts = draftsReducer(kNoDrafts, { type: "edit", kind: "group", change: { name: "Дом" } });
    drafts = draftsReducer(drafts, { type: "edit", kind: "group", change: { color: "#ff0000" } });
    drafts = draftsReducer(drafts, { type: "edit", kind: "tag", change: { name: "срочно" } });
    expect(drafts).toEqual({ group: { name: "Дом", color: "#ff0000" }, tag: { name: "срочно", color: null } });
    expect(draftsReducer(drafts, { type: "created", kind: "group" })).toEqual({
      group: { name: "", color: null },
      tag: { name: "срочно", color: null },
    });
  });
});
