// @vitest-environment jsdom
import { act, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { DeletedTask, Group, Settings, Tag, TimeReportRow } from "../api/types";
import { fakeBridge, user, type Answers, type FakeBridge } from "../testing/dom";
import { SettingsScreen, type SettingsScreenProps } from "./SettingsScreen";

const stored: Settings = {
  theme: "light",
  edge: "right",
  width: 420,
  hotkey: "Ctrl+Alt+T",
  autostart: false,
  lastGroupFilter: ["all"],
  mode: "today",
  modes: ["today"],
  hideDelayMs: 500,
  holdFocus: true,
  edgeZonePercent: 40,
  uiScale: 100,
  taskAutosave: true,
  fontFamily: "",
  fontColor: "",
  fontSize: 13,
  fontFile: "",
};

const group = (id: string, name: string): Group => ({ id, name, color: "#2f9e44", sortOrder: 0 });
const groups = [group("a", "Дом"), group("b", "Работа"), group("c", "Дача")];
const tags: Tag[] = [{ id: "t1", name: "срочно", color: "#6d5df6" }];

let bridge: FakeBridge;
let notes: string[];
let errors: string[];
let props: SettingsScreenProps;

beforeEach(() => {
  notes = [];
  errors = [];
  props = {
    groups,
    tags,
    health: { app: "Brenvo Voded", version: "0.31.0", schemaVersion: 10, dataDir: "/data" },
    onBack: vi.fn(),
    onChanged: vi.fn(async () => {}),
    onSettingsChanged: vi.fn(),
    notify: (text) => notes.push(text),
    reportError: (text) => errors.push(text),
    onTheme: vi.fn(),
  };
});

// Shows the screen and waits for its settings; `answers` add to or replace the stored ones.
async function showScreen(answers: Answers = {}, override: Partial<SettingsScreenProps> = {}) {
  bridge = fakeBridge({ settings_get: () => stored, voded_deleted: () => [], ...answers });
  render(<SettingsScreen {...props} {...override} />);
  await waitFor(() => expect(screen.queryByText("Загрузка…")).toBeNull());
}

async function openTab(label: string) {
  await user().click(within(screen.getByRole("navigation", { name: "Разделы настроек" })).getByRole("button", { name: label }));
}

const sent = (cmd: string) => bridge.sent.filter((s) => s.cmd === cmd).map((s) => s.args);
const dialog = () => within(screen.getByRole("dialog"));

describe("the settings screen", () => {
  it("shows its loading note until the settings arrive, and switches tabs from its navigation", async () => {
    let answer!: (s: Settings) => void;
    bridge = fakeBridge({ settings_get: () => new Promise((r) => (answer = r)) });
    render(<SettingsScreen {...props} />);
    expect(screen.getByText("Загрузка…")).toBeTruthy();
    expect(screen.getByText("Группы")).toBeTruthy();
    await act(async () => answer(stored));
    expect(screen.queryByText("Загрузка…")).toBeNull();

    const nav = within(screen.getByRole("navigation", { name: "Разделы настроек" }));
    expect(nav.getAllByRole("button").map((b) => b.textContent)).toEqual(["Справочники", "Вид", "Время", "Данные", "?"]);
    await openTab("Вид");
    expect(nav.getByRole("button", { name: "Вид" }).className).toBe("active");
    expect(screen.getByTestId("settings-width").textContent).toBe("Ширина: 420 px");
    await user().click(screen.getByRole("button", { name: "Назад" }));
    expect(props.onBack).toHaveBeenCalled();
  });
});

describe("the catalog tab", () => {
  it("creates a group with a colour that no group or tag has, then empties the row", async () => {
    await showScreen();
    const name = screen.getByRole("textbox", { name: "Новая группа" }) as HTMLInputElement;
    const color = (screen.getByLabelText("Цвет новой группы") as HTMLInputElement).value;
    expect((screen.getByLabelText("Цвет нового тега") as HTMLInputElement).value).toBe(color);
    expect(["#2f9e44", "#6d5df6"]).not.toContain(color);
    await user().type(name, "  Сад {Enter}");
    expect(sent("group_create")).toEqual([{ name: "Сад", color }]);
    expect(props.onChanged).toHaveBeenCalledTimes(1);
    expect(notes).toEqual(["Группа создана"]);
    expect(name.value).toBe("");
  });

  it("moves a group within the ends and renames it on leaving the field, unless the name is the same", async () => {
    await showScreen();
    const rows = screen.getAllByTestId("group-row").map((r) => within(r));
    expect(rows.map((r) => [r.getByTitle("Выше").hasAttribute("disabled"), r.getByTitle("Ниже").hasAttribute("disabled")]))
      .toEqual([[true, false], [false, false], [false, true]]);
    await user().click(rows[0].getByTitle("Ниже"));
    expect(sent("groups_reorder")).toEqual([{ ids: ["b", "a", "c"] }]);

    const u = user();
    const field = rows[1].getByRole("textbox", { name: "Название группы" });
    await u.click(field);
    await u.keyboard("{Enter}");
    await u.clear(field);
    await u.type(field, "Офис{Enter}");
    expect(sent("group_rename")).toEqual([{ id: "b", name: "Офис" }]);
    expect(notes).toEqual(["Группа переименована"]);
  });

  it("deletes a tag only once its dialog is confirmed; Escape closes the dialog alone", async () => {
    await showScreen();
    const row = within(screen.getByTestId("tag-row"));
    await user().click(row.getByRole("button", { name: "Удалить" }));
    expect(dialog().getByText("Тег «срочно» исчезнет из всех задач.")).toBeTruthy();
    expect(sent("panel_popup").at(-1)).toEqual({ open: true });
    await user().keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();

    await user().click(row.getByRole("button", { name: "Удалить" }));
    await user().click(dialog().getByRole("button", { name: "Удалить" }));
    expect(sent("tag_delete")).toEqual([{ id: "t1" }]);
    expect(props.onChanged).toHaveBeenCalled();
  });
});

describe("the appearance tab", () => {
  it("stores a theme, hands it to the panel and marks its button", async () => {
    await showScreen();
    await openTab("Вид");
    const themes = within(screen.getByRole("group", { name: "Тема" }));
    await user().click(themes.getByRole("button", { name: "Тёмная" }));
    expect(sent("settings_set_theme")).toEqual([{ theme: "dark" }]);
    expect(props.onTheme).toHaveBeenCalledWith("dark");
    expect(props.onSettingsChanged).toHaveBeenLastCalledWith(expect.objectContaining({ theme: "dark" }));
    expect(themes.getByRole("button", { name: "Тёмная" }).className).toBe("active");
    expect(notes).toEqual(["Тема сохранена"]);
  });

  it("keeps the shown value when the native side refuses it", async () => {
    await showScreen({
      settings_set_edge: () => {
        throw "Некорректный край";
      },
    });
    await openTab("Вид");
    const edges = within(screen.getByRole("group", { name: "Край экрана" }));
    await user().click(edges.getByRole("button", { name: "Слева" }));
    expect(errors).toEqual(["Некорректный край"]);
    expect(edges.getByRole("button", { name: "Справа" }).className).toBe("active");
    expect(props.onSettingsChanged).not.toHaveBeenCalled();
  });

  it("leaves start at login off and shows why when the native side refuses it", async () => {
    const refusal = "Автозапуск не включён: файл программы удалён (/opt/brenvo-voded).";
    await showScreen({
      settings_set_autostart: () => {
        throw refusal;
      },
    });
    await openTab("Вид");
    const box = screen.getByRole("checkbox", { name: "Запускать при входе в систему" }) as HTMLInputElement;
    await user().click(box);
    expect(sent("settings_set_autostart")).toEqual([{ enabled: true }]);
    expect(errors).toEqual([refusal]);
    expect(box.checked).toBe(false);
  });

  it("sends the hide delay together with the stored focus hold", async () => {
    await showScreen();
    await openTab("Вид");
    await user().selectOptions(screen.getByRole("combobox", { name: "Скрывать панель через" }), "1,2 с");
    expect(sent("settings_set_auto_hide")).toEqual([{ delayMs: 1200, holdFocus: true }]);
  });

  it("captures a hot key from the next combination, and Escape gives the capture up", async () => {
    await showScreen();
    await openTab("Вид");
    const u = user();
    const field = screen.getByRole("button", { name: "Горячая клавиша" });
    await u.click(field);
    expect(sent("hotkey_capture_begin")).toHaveLength(1);
    expect(field.getAttribute("aria-pressed")).toBe("true");
    await u.keyboard("{Escape}");
    expect(sent("hotkey_capture_cancel")).toHaveLength(1);
    expect(field.getAttribute("aria-pressed")).toBe("false");

    await u.click(field);
    await u.keyboard("{Control>}{Alt>}k{/Alt}{/Control}");
    expect(sent("settings_set_hotkey")).toEqual([{ hotkey: "Ctrl+Alt+K" }]);
    expect(field.textContent).toBe("Ctrl+Alt+K");
    expect(notes).toEqual(["Горячая клавиша сохранена"]);
  });
});

describe("the time tab", () => {
  it("builds the report of the period for the chosen group and tags", async () => {
    const rows: TimeReportRow[] = [
      { taskId: "x", title: "Ремонт", groupName: null, priority: 2, plannedMinutes: null, spentMinutes: 90, entryCount: 1 },
    ];
    await showScreen({ time_report: () => rows });
    await openTab("Время");
    const u = user();
    await u.selectOptions(screen.getByRole("combobox", { name: "Группа отчёта" }), "Работа");
    await u.click(screen.getByRole("button", { name: "срочно" }));
    await u.click(screen.getByRole("button", { name: "Построить" }));
    const [filter] = sent("time_report");
    expect({ ...filter, from: undefined, to: undefined }).toEqual({ groupId: "b", tagIds: ["t1"] });
    const row = within(screen.getByTestId("report-row"));
    expect([row.getByText("Ремонт"), row.getByText("1ч 30м")]).toHaveLength(2);
  });
});

describe("the data tab", () => {
  const trash: DeletedTask[] = [
    {
      id: "d1",
      title: "Вернуть меня",
      groupId: null,
      priority: 2,
      dueDate: null,
      plannedMinutes: null,
      spentMinutes: 0,
      deletedAt: "2031-05-01T08:00:00Z",
    },
  ];

  it("restores a deleted task and reads the trash again", async () => {
    await showScreen({ voded_deleted: () => trash });
    await openTab("Данные");
    const row = within(await screen.findByTestId("deleted-row"));
    await user().click(row.getByRole("button", { name: "Восстановить" }));
    expect(bridge.commands("settings_get", "panel_popup")).toEqual(["voded_deleted", "task_restore", "voded_deleted"]);
    expect(props.onChanged).toHaveBeenCalled();
    expect(notes).toEqual(["Задача восстановлена"]);
  });

  it("purges a deleted task after its dialog", async () => {
    await showScreen({ voded_deleted: () => trash });
    await openTab("Данные");
    await user().click(within(await screen.findByTestId("deleted-row")).getByRole("button", { name: "Удалить навсегда" }));
    expect(sent("task_purge")).toEqual([]);
    await user().click(dialog().getByRole("button", { name: "Удалить навсегда" }));
    expect(sent("task_purge")).toEqual([{ id: "d1" }]);
  });

  it("copies the active list to the clipboard", async () => {
    await showScreen({ voded_export: () => "Купить хлеб" });
    await openTab("Данные");
    await user().click(screen.getByRole("button", { name: "Без сроков" }));
    expect(sent("voded_export")).toEqual([{ withDue: false, toFile: false }]);
    expect(sent("clipboard_write")).toEqual([{ text: "Купить хлеб" }]);
    expect(notes).toEqual(["Список скопирован в буфер"]);
  });
});

describe("the info tab", () => {
  it("names no other system than this one on any tab", async () => {
    await showScreen();
    for (const tab of ["Справочники", "Вид", "Время", "Данные", "?"]) {
      await openTab(tab);
      // The help's spoilers hold their text while closed too.
      expect(document.body.textContent, tab).not.toMatch(/Windows|\bEXE\b|WebView|\bEdge\b|реестр/i);
    }
  });

  it("names the version and schema of the running program", async () => {
    await showScreen();
    await openTab("?");
    const about = screen.getByText("О программе").closest("details")!;
    expect([...about.querySelectorAll("dd")].map((d) => d.textContent)).toEqual(["Brenvo Voded", "0.31.0", "v10"]);
  });
});
