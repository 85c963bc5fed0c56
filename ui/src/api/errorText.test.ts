import { describe, expect, it } from "vitest";
import { errorText } from "./errorText";

describe("errorText", () => {
  it.each<[string, unknown, string]>([
    ["a rejection's plain text", "Задача не найдена", "Задача не найдена"],
    ["an Error's message without its name", new TypeError("нет сети"), "нет сети"],
    ["anything else as text", 42, "42"],
    ["no value at all", undefined, "undefined"],
  ])("shows %s", (_what, error, shown) => {
    expect(errorText(error)).toBe(shown);
  });
});
