import { describe, expect, it } from "vitest";
import pkg from "../../package.json";
import { Changelog, HelpSections, ShortcutList } from "./content";

const filled = (text: string) => text.trim() !== "" && text === text.trim();
const versionParts = (v: string) => v.split(".").map(Number);
// "dd.mm.yyyy" as a sortable "yyyymmdd".
const dayKey = (date: string) => date.split(".").reverse().join("");

function newerOrSame(a: string, b: string): boolean {
  const [x, y] = [versionParts(a), versionParts(b)];
  for (let i = 0; i < 3; i++) if (x[i] !== y[i]) return x[i] > y[i];
  return true;
}

describe("help and change log", () => {
  it("give every help section a title and filled items, and every shortcut its keys and action", () => {
    expect(HelpSections.length).toBeGreaterThan(0);
    for (const s of HelpSections) {
      expect(filled(s.title), s.title).toBe(true);
      expect(s.items.length, s.title).toBeGreaterThan(0);
      for (const item of s.items) expect(filled(item), item).toBe(true);
    }
    for (const s of ShortcutList) expect([filled(s.keys), filled(s.action)], s.keys).toEqual([true, true]);
  });

  it("list the change log newest first, from the program's own version", () => {
    expect(Changelog[0].version).toBe(pkg.version);
    for (const e of Changelog) {
      expect(e.version).toMatch(/^\d+\.\d+\.\d+$/);
      expect(e.date).toMatch(/^(0[1-9]|[12]\d|3[01])\.(0[1-9]|1[0-2])\.\d{4}$/);
      expect(filled(e.title), e.title).toBe(true);
      expect(e.lines.length, e.title).toBeGreaterThan(0);
      for (const line of e.lines) expect(filled(line), line).toBe(true);
    }
    for (let i = 1; i < Changelog.length; i++) {
      const [newer, older] = [Changelog[i - 1], Changelog[i]];
      expect(newerOrSame(newer.version, older.version), `${newer.version} before ${older.version}`).toBe(true);
      expect(dayKey(newer.date) >= dayKey(older.date), `${newer.date} before ${older.date}`).toBe(true);
    }
  });

  it("keys every entry and line uniquely, as the lists are keyed by them", () => {
    const entryKeys = Changelog.map((e) => `${e.date} ${e.title}`);
    expect(new Set(entryKeys).size).toBe(entryKeys.length);
    for (const e of Changelog) expect(new Set(e.lines).size).toBe(e.lines.length);
    for (const s of HelpSections) expect(new Set(s.items).size).toBe(s.items.length);
    expect(new Set(ShortcutList.map((s) => s.keys)).size).toBe(ShortcutList.length);
  });
});
