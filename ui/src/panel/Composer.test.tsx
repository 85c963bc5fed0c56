// @vitest-environment jsdom
import { fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Tag } from "../api/types";
import { dateKeyInDays } from "../look/dates";
import { fakeBridge, user, type FakeBridge } from "../testing/dom";
import { task } from "../testing/tasks";
import { Composer, useComposer, type ComposerProps } from "./Composer";
import type { Toast } from "./PanelParts";

const groups = [{ id: "g1", name: "Дом", color: "#2f9e44", sortOrder: 0 }];
const tags: Tag[] = [{ id: "t1", name: "срочно", color: "#e03131" }];

let bridge: FakeBridge;
let toasts: Toast[];
let errors: unknown[];
let showAllActive: ReturnType<typeof vi.fn>;
let reloadList: ReturnType<typeof vi.fn>;

beforeEach(() => {
  bridge = fakeBridge({
    task_create: (args) => task("new", { title: String(args.title), groupId: (args.groupId as string) ?? null }),
    tag_create: (args) => ({ id: "t2", name: args.name, color: args.color }),
  });
  toasts = [];
  errors = [];
  showAllActive = vi.fn();
  reloadList = vi.fn(async () => []);
});

function Harness(props: Partial<ComposerProps>) {
  const composer = useComposer(["all"], null);
  return (
    <Composer
      composer={composer}
      groups={groups}
      tags={tags}
      groupFilter={["all"]}
      lastGroupId={null}
      setLastGroupId={() => {}}
      typingBlocked={false}
      reloadList={reloadList}
      showToast={(t) => toasts.push(t)}
      showError={(e) => errors.push(e)}
      closeMenus={() => {}}
      showAllActive={showAllActive}
      {...props}
    />
  );
}

const title = () => screen.getByRole("textbox", { name: "Название задачи" }) as HTMLTextAreaElement;
const expanded = () => screen.getByTestId("composer").classList.contains("expanded");
const created = () => bridge.sent.filter((s) => s.cmd === "task_create").map((s) => s.args);

describe("Composer", () => {
  it("creates the typed task with the chosen fields on Enter, then starts over collapsed", async () => {
    render(<Harness />);
    const u = user();
    await u.click(title());
    expect(expanded()).toBe(true);
    await u.type(screen.getByTestId("composer-content"), "с отрубями");
    await u.selectOptions(screen.getByRole("combobox", { name: "Приоритет" }), "Высокий");
    await u.click(screen.getByRole("button", { name: "Срок" }));
    await u.click(screen.getByRole("button", { name: "Завтра" }));
    await u.selectOptions(screen.getByRole("combobox", { name: "Группа" }), "Дом");
    await u.click(screen.getByRole("button", { name: "срочно" }));
    await u.type(title(), "  Купить хлеб  {Enter}");

    expect(created()).toEqual([
      { title: "Купить хлеб", content: "с отрубями", priority: 3, dueDate: dateKeyInDays(1), groupId: "g1", tagIds: ["t1"] },
    ]);
    expect(title().value).toBe("");
    expect(expanded()).toBe(false);
    expect(reloadList).toHaveBeenCalledTimes(1);
    const [toast] = toasts;
    expect([toast.text, toast.actionLabel]).toEqual(["Добавлено", "Показать"]);
    toast.action!();
    expect(showAllActive).toHaveBeenCalledWith(false);
  });

  it("breaks the line on Shift+Enter, and Ctrl+Enter creates the task and opens its window", async () => {
    render(<Harness />);
    const u = user();
    await u.type(title(), "первая{Shift>}{Enter}{/Shift}вторая");
    expect(title().value).toBe("первая\nвторая");
    expect(created()).toEqual([]);

    await u.keyboard("{Control>}{Enter}{/Control}");
    expect(created().map((a) => a.title)).toEqual(["первая\nвторая"]);
    expect(bridge.sent.at(-1)).toEqual({ cmd: "task_window_open", args: { id: "new" } });
    expect(toasts.map((t) => t.text)).toEqual(["Добавлено и открыто в окне"]);
  });

  it.each([
    ["a blank title", "   ", undefined, "Введите название задачи"],
    ["a refused title", "ж", "Название задачи должно быть от 1 до 500 символов", "Название задачи должно быть от 1 до 500 символов"],
  ])("keeps the entry open on %s and shows why", async (_what, typed, refusal, shown) => {
    if (refusal) {
      fakeBridge({
        task_create: () => {
          throw refusal;
        },
      });
    }
    render(<Harness />);
    await user().type(title(), `${typed}{Enter}`);
    expect(errors).toEqual([shown]);
    expect(title().value).toBe(typed);
    expect(expanded()).toBe(true);
    expect(toasts).toEqual([]);
  });

  it.each([
    [false, "П"],
    [true, ""],
  ])("a letter typed outside any field (a dialog open: %s) starts the title", (blocked, value) => {
    render(<Harness typingBlocked={blocked} />);
    fireEvent.keyDown(document.body, { key: "П" });
    expect(title().value).toBe(value);
    expect(document.activeElement === title()).toBe(!blocked);
  });

  it("a tag made in the entry gets a free colour and is chosen for the new task", async () => {
    render(<Harness />);
    const u = user();
    await u.click(title());
    await u.type(screen.getByRole("textbox", { name: "Новый тег для задачи" }), "дом{Enter}");
    const [made] = bridge.sent.filter((s) => s.cmd === "tag_create").map((s) => s.args);
    expect(made.name).toBe("дом");
    expect(made.color).toMatch(/^#[0-9a-f]{6}$/);
    expect([groups[0].color, tags[0].color]).not.toContain(made.color);
    await u.type(title(), "Полить цветы{Enter}");
    expect(created()[0].tagIds).toEqual(["t2"]);
  });
});
