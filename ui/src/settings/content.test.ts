import { describe, expect, it } from "vitest";
import pkg from "../../package.json";
import { Changelog, HelpSections, ShortcutList } from "./content";

describe("help and change log", () => {
  it("hold the sections, shortcuts and entries the info tab lists", () => {
    expect(HelpSections.map((s) => s.items.length)).toEqual([8, 23, 16, 5, 6, 6, 4]);
    expect(ShortcutList).toHaveLength(15);
    expect(Changelog).toHaveLength(44);
    expect(Changelog.filter((e) => e.version === "0.1.0")).toHaveLength(3);
    expect(Changelog.map((e) => e.lines.length)).toEqual([
      4, 3, 3, 3, 2, 2, 2, 1, 3, 2, 1, 3, 2, 1, 4, 5, 4, 3, 2, 2, 5, 3, 6, 3, 3, 3, 2, 2, 3, 3, 4, 4, 4, 4, 3, 5, 3,
      4, 5, 5, 5, 5, 6, 4,
    ]);
  });

  it("starts the change log with the program's own version", () => {
    expect(Changelog[0].version).toBe(pkg.version);
  });

  it("keys every entry and line uniquely, as the lists are keyed by them", () => {
    const entryKeys = Changelog.map((e) => `${e.date} ${e.title}`);
    expect(new Set(entryKeys).size).toBe(entryKeys.length);
    for (const e of Changelog) {
      expect(e.date).toMatch(/^\d{2}\.\d{2}\.\d{4}$/);
      expect(new Set(e.lines).size).toBe(e.lines.length);
    }
    for (const s of HelpSections) expect(new Set(s.items).size).toBe(s.items.length);
  });
});
