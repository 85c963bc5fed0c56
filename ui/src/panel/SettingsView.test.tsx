import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import type { Group } from "../api/types";
import { SettingsScreen, type SettingsScreenProps } from "./SettingsView";

const noop = () => {};
const base: SettingsScreenProps = {
  groups: [],
  tags: [],
  health: null,
  onBack: noop,
  onChanged: () => Promise.resolve(),
  onSettingsChanged: noop,
  notify: noop,
  reportError: noop,
  onTheme: noop,
};

const group = (id: string): Group => ({ id, name: `Группа ${id}`, color: "#2f9e44", sortOrder: 0 });

// The first render, before settings_get has answered: the catalog tab works on the host's lists.
function render(props: Partial<SettingsScreenProps>): string {
  return renderToStaticMarkup(<SettingsScreen {...base} {...props} />);
}

// [up disabled, down disabled] for each group row, in order.
function moveButtons(html: string): boolean[][] {
  const rows = html.split('data-testid="group-row"').slice(1);
  return rows.map((row) => ["Выше", "Ниже"].map((label) => new RegExp(`title="${label}"[^>]*disabled`).test(row)));
}

describe("the settings screen before its settings arrive", () => {
  it("shows the loading note first and the catalog with its empty notes", () => {
    const html = render({});
    expect(html.indexOf("Загрузка…")).toBeGreaterThan(-1);
    expect(html.indexOf("Загрузка…")).toBeLessThan(html.indexOf("Группы"));
    expect(html).toContain("Групп пока нет.");
    expect(html).toContain("Тегов пока нет.");
    expect(html).toMatch(/<button type="button" class="active" data-tab="catalog">Справочники<\/button>/);
  });

  it.each([
    [["a"], [[true, true]]],
    [["a", "b", "c"], [[true, false], [false, false], [false, true]]],
  ])("disables the moves past either end for groups %j", (ids, expected) => {
    expect(moveButtons(render({ groups: ids.map(group) }))).toEqual(expected);
  });

  it("proposes the same free colour for a new group and a new tag", () => {
    const html = render({ groups: [group("a")], tags: [{ id: "t", name: "дом", color: "#6d5df6" }] });
    const proposed = [...html.matchAll(/aria-label="Цвет (?:новой группы|нового тега)"[^>]*value="(#[0-9a-f]{6})"/g)];
    expect(proposed).toHaveLength(2);
    expect(proposed[0][1]).toBe(proposed[1][1]);
    expect(["#2f9e44", "#6d5df6"]).not.toContain(proposed[0][1]);
  });
});
