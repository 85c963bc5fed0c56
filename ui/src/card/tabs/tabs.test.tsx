// @vitest-environment jsdom
// The card's tabs, each drawn on its own with the context the card gives every tab: what a tab sends
// when it is used, and what it refuses.
import { render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { beforeEach, describe, expect, it } from "vitest";
import { errorText } from "../../api/errorText";
import type { ChecklistItem, TimeEntry } from "../../api/types";
import { fakeBridge, user, type FakeBridge } from "../../testing/dom";
import { task } from "../../testing/tasks";
import { ChecklistTab, kInitialChecklist } from "./ChecklistTab";
import { CommentsTab, kInitialComments } from "./CommentsTab";
import { RepeatTab } from "./RepeatTab";
import { kNoDetails, type CardDetails, type TabContext } from "./tabContext";
import { kInitialTime, TimeTab } from "./TimeTab";
import { kInitialRepeat, kWeightMessage } from "../cardLogic";

let bridge: FakeBridge;
let errors: string[];

beforeEach(() => {
  bridge = fakeBridge();
  errors = [];
});

// The card's change runner as far as a tab sees it: run the call, report a failure as its text.
function context(details: Partial<CardDetails> = {}): TabContext {
  return {
    taskId: "t1",
    task: task("t1", { dueDate: "2031-05-01", spentMinutes: 45, plannedMinutes: 120 }),
    details: { ...kNoDetails, ...details },
    runChange: async (action) => {
      try {
        await action();
        return true;
      } catch (e) {
        errors.push(errorText(e));
        return false;
      }
    },
    setError: (text) => errors.push(text),
  };
}

const item = (id: string, text: string, fields: Partial<ChecklistItem> = {}): ChecklistItem => ({
  id,
  taskId: "t1",
  text,
  done: false,
  sortOrder: 0,
  weight: 1,
  ...fields,
});

function Checklist({ items = [] as ChecklistItem[] }) {
  const state = useState(kInitialChecklist);
  return <ChecklistTab ctx={context({ checklist: items })} state={state} />;
}

const field = (name: string) => screen.getByRole("textbox", { name }) as HTMLInputElement;
const number = (name: string) => screen.getByRole("spinbutton", { name }) as HTMLInputElement;

describe("the checklist tab", () => {
  it("adds the typed item with its weight on Enter, then empties the row", async () => {
    render(<Checklist />);
    const u = user();
    await u.clear(number("Вес нового пункта"));
    await u.type(number("Вес нового пункта"), "3");
    await u.type(field("Новый пункт чеклиста"), "  Батон {Enter}");
    expect(bridge.sent).toEqual([{ cmd: "checklist_add", args: { taskId: "t1", text: "Батон", weight: 3 } }]);
    expect(field("Новый пункт чеклиста").value).toBe("");
    expect(number("Вес нового пункта").value).toBe("1");
  });

  it("refuses a weight out of range and keeps the typed text", async () => {
    render(<Checklist />);
    const u = user();
    await u.clear(number("Вес нового пункта"));
    await u.type(number("Вес нового пункта"), "0");
    await u.type(field("Новый пункт чеклиста"), "Батон{Enter}");
    expect(bridge.sent).toEqual([]);
    expect(errors).toEqual([kWeightMessage]);
    expect(field("Новый пункт чеклиста").value).toBe("Батон");
  });

  it("adds one item per line of a pasted list", async () => {
    render(<Checklist />);
    const u = user();
    await u.click(field("Новый пункт чеклиста"));
    await u.paste("Батон\n\nМолоко\n");
    expect(bridge.sent).toEqual([
      { cmd: "checklist_add_many", args: { taskId: "t1", texts: ["Батон", "Молоко"], weight: 1 } },
    ]);
  });

  it("edits an item in place: Enter saves the text, Escape gives the edit up", async () => {
    render(<Checklist items={[item("a", "Батон", { weight: 2 })]} />);
    const u = user();
    await u.click(screen.getByRole("button", { name: "Батон" }));
    expect(document.activeElement).toBe(field("Текст пункта"));
    await u.keyboard("{Escape}");
    expect(screen.queryByRole("textbox", { name: "Текст пункта" })).toBeNull();

    await u.click(screen.getByRole("button", { name: "Батон" }));
    await u.clear(field("Текст пункта"));
    await u.type(field("Текст пункта"), "Багет{Enter}");
    expect(bridge.sent).toEqual([{ cmd: "checklist_update", args: { id: "a", text: "Багет", weight: 2 } }]);
    expect(screen.queryByRole("textbox", { name: "Текст пункта" })).toBeNull();
  });

  it("ticks an item, and the arrow keys on its grip move it one place", async () => {
    render(<Checklist items={[item("a", "Батон"), item("b", "Молоко")]} />);
    const u = user();
    await u.click(screen.getAllByRole("button", { name: "Отметить" })[1]);
    screen.getByRole("button", { name: "Перетащить пункт «Батон»" }).focus();
    await u.keyboard("{ArrowDown}");
    await u.keyboard("{ArrowUp}");
    expect(bridge.sent).toEqual([
      { cmd: "checklist_toggle", args: { id: "b", done: true } },
      { cmd: "checklist_reorder", args: { taskId: "t1", ids: ["b", "a"] } },
    ]);
  });
});

describe("the comments tab", () => {
  it("opens a comment's editor and asks before a deletion", async () => {
    const done: string[] = [];
    function Comments() {
      const state = useState(kInitialComments);
      const comment = { id: "c1", taskId: "t1", authorId: "local", body: "Без глютена", createdAt: "2031-05-01T08:00:00Z", deleted: false };
      const actions = { send: () => done.push("send"), saveEdit: () => done.push("save"), confirmDelete: () => done.push("delete") };
      return <CommentsTab ctx={context({ comments: [comment] })} state={state} actions={actions} />;
    }
    render(<Comments />);
    const u = user();
    await u.click(screen.getByRole("button", { name: "Изменить" }));
    expect((screen.getByDisplayValue("Без глютена") as HTMLTextAreaElement).tagName).toBe("TEXTAREA");
    await u.click(screen.getByRole("button", { name: "Сохранить" }));

    await u.click(screen.getByRole("button", { name: "Удалить" }));
    const dialog = within(screen.getByRole("dialog", { name: "Удалить комментарий?" }));
    await u.click(dialog.getByRole("button", { name: "Удалить" }));
    expect(done).toEqual(["save", "delete"]);
  });
});

describe("the time tab", () => {
  const entry: TimeEntry = { id: "e1", taskId: "t1", minutes: 30, entryDate: "2031-05-01", createdAt: "2031-05-01T08:00:00Z" };
  function Time() {
    const state = useState(kInitialTime);
    return <TimeTab ctx={context({ entries: [entry] })} state={state} />;
  }

  it("adds a preset, edits an entry and deletes one after asking", async () => {
    render(<Time />);
    const u = user();
    expect(screen.getByText(/Потрачено: 45м/)).toBeTruthy();
    await u.click(screen.getByRole("button", { name: "+15м" }));

    await u.click(screen.getByTitle("Изменить"));
    await u.clear(number("Минуты"));
    await u.click(screen.getByRole("button", { name: "ОК" }));
    expect(errors).toEqual(["Время должно быть от 1 минуты до 24 часов"]);
    await u.type(number("Минуты"), "50");
    await u.click(screen.getByRole("button", { name: "ОК" }));

    await u.click(screen.getByTitle("Удалить"));
    await u.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Удалить" }));
    expect(bridge.sent).toEqual([
      { cmd: "time_add", args: { taskId: "t1", minutes: 15 } },
      { cmd: "time_update", args: { entryId: "e1", minutes: 50, entryDate: "2031-05-01" } },
      { cmd: "time_delete", args: { entryId: "e1" } },
    ]);
  });
});

describe("the repetition tab", () => {
  function Repeat() {
    const state = useState(kInitialRepeat);
    return <RepeatTab ctx={context()} state={state} />;
  }

  it.each<[string, (u: ReturnType<typeof user>) => Promise<void>, unknown[], string[]]>([
    ["no repetition clears the rule", async () => {}, [{ cmd: "recurrence_clear", args: { taskId: "t1" } }], []],
    [
      "an interval is sent from the task's due date",
      async (u) => {
        await u.selectOptions(screen.getByRole("combobox"), "Каждые N дней");
        await u.clear(screen.getByRole("spinbutton"));
        await u.type(screen.getByRole("spinbutton"), "3");
      },
      [{ cmd: "recurrence_set", args: { taskId: "t1", rule: { type: "interval", days: 3 }, baseDate: "2031-05-01" } }],
      [],
    ],
    [
      "weekdays without a day are refused",
      async (u) => {
        await u.selectOptions(screen.getByRole("combobox"), "Дни недели");
        await u.click(screen.getByRole("checkbox", { checked: true }));
      },
      [],
      ["Выберите хотя бы один день недели"],
    ],
  ])("%s", async (_what, edit, sent, shown) => {
    render(<Repeat />);
    const u = user();
    await edit(u);
    await u.click(screen.getByRole("button", { name: "Сохранить повторение" }));
    expect(bridge.sent).toEqual(sent);
    expect(errors).toEqual(shown);
  });
});
