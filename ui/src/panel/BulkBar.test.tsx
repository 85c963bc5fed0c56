import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import type { Task } from "../api/types";
import { BulkBar } from "./BulkBar";
import type { PanelMenus } from "./menuState";
import { PanelOpsContext, type PanelOps } from "./PanelOps";

const noop = () => {};
const ops = {
  reloadList: async () => undefined,
  openTask: noop,
  toggleCompletion: async () => {},
  togglePinned: async () => {},
  closePopups: noop,
  showToast: noop,
  showError: noop,
  requestConfirm: noop,
  lastGroupId: null,
  setLastGroupId: noop,
} satisfies PanelOps;

const menus = {
  rowMenu: null,
  datePicker: false,
  bulkMenu: null,
  bulkCustom: "",
  bulkBusy: false,
  checklist: null,
  checklistItems: [],
  sheet: null,
} as unknown as PanelMenus;

const row = (id: string, status: Task["status"]) => ({ id, title: id, status }) as Task;

function render(ids: string[], busy = false): string {
  return renderToStaticMarkup(
    <PanelOpsContext.Provider value={ops}>
      <BulkBar
        rows={[row("a", "active"), row("b", "done"), row("c", "done")]}
        selectedIds={new Set(ids)}
        menus={{ ...menus, bulkBusy: busy }}
        setKeptDone={noop}
        clearSelection={noop}
        closeDropdown={noop}
      />
    </PanelOpsContext.Provider>,
  );
}

// The buttons in bar order with whether each is disabled.
function buttons(html: string): [string, boolean][] {
  return [...html.matchAll(/<button([^>]*)>(?:<svg.*?<\/svg>)?([^<]*)<\/button>/g)].map((m) => [
    m[2] || "clear",
    /\sdisabled=""/.test(m[1]),
  ]);
}

describe("BulkBar", () => {
  it("is not drawn without a selected row on screen", () => {
    expect(render([])).toBe("");
    expect(render(["gone"])).toBe("");
  });

  it.each([
    [["b", "c"], false, [false, true, true, true, false, false, true]],
    [["a"], false, [false, false, false, false, false, true, false]],
    [["a", "b"], true, [true, true, true, true, true, true, true]],
  ])("with %j selected (busy %s) disables the right buttons", (ids, busy, disabled) => {
    const html = render(ids, busy);
    expect(buttons(html).map(([label]) => label)).toEqual([
      "clear",
      "Срок",
      "Приоритет",
      "Время",
      "Удалить",
      "Вернуть",
      "Завершить",
    ]);
    expect(buttons(html).map(([, d]) => d)).toEqual(disabled);
    expect(html).toContain(`data-testid="bulk-count">${ids.length}<`);
  });
});
