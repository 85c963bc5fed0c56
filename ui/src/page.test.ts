import { describe, expect, it } from "vitest";
import { isInsideEditable, readRoute } from "./page";

describe("readRoute", () => {
  it.each([
    ["?view=task&id=0193a1b2-c3d4", "0193a1b2-c3d4"],
    ["?id=abc&view=task", "abc"],
    ["?view=task", null],
    ["?view=task&id=", null],
    ["?view=card&id=abc", null],
    ["?id=abc", null],
    ["", null],
  ])("%j opens the task %j", (search, taskId) => {
    expect(readRoute(search)).toEqual({ taskId });
  });
});

// Minimal element chains: the guards only walk parents and read tag names and one attribute.
function el(tagName: string, attrs: Record<string, string> = {}, parent: unknown = null) {
  return { tagName, parentElement: parent, getAttribute: (n: string) => attrs[n] ?? null };
}

describe("isInsideEditable", () => {
  const editor = el("DIV", { contenteditable: "true" });
  it.each([
    ["an input", el("INPUT"), true],
    ["a text area", el("TEXTAREA"), true],
    ["a paragraph inside the editor", el("P", {}, el("STRONG", {}, editor)), true],
    ["a text node inside the editor", { parentElement: editor }, true],
    ["contenteditable other than true", el("DIV", { contenteditable: "plaintext-only" }), false],
    ["contenteditable in upper case", el("DIV", { contenteditable: "TRUE" }), false],
    ["a plain row", el("SPAN", {}, el("DIV")), false],
    ["no target", null, false],
  ])("%s: %s", (_name, target, editable) => {
    expect(isInsideEditable(target)).toBe(editable);
  });
});
