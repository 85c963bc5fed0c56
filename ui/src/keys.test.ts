import { describe, expect, it } from "vitest";
import { isTabKey } from "./keys";

describe("isTabKey", () => {
  it.each([
    ["Tab as most engines give it", { key: "Tab", code: "Tab" }, true],
    ["Shift+Tab on WebKitGTK (ISO_Left_Tab)", { key: "Unidentified", code: "Tab" }, true],
    ["Tab from a keyboard without a code", { key: "Tab", code: "" }, true],
    ["another unidentified key", { key: "Unidentified", code: "" }, false],
    ["a letter on the Tab key of a remapped layout", { key: "q", code: "Tab" }, false],
    ["a letter", { key: "t", code: "KeyT" }, false],
  ])("%s", (_name, e, yes) => {
    expect(isTabKey(e)).toBe(yes);
  });
});
