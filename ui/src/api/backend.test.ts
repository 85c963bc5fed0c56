import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BackendApi, DirectCalls } from "./backend";

// What reaches the native side: the bridge serialises the argument object, so keys whose value is
// undefined are not sent at all.
let sent: { cmd: string; args: unknown }[] = [];
let answer: () => Promise<unknown> = () => Promise.resolve(null);

beforeEach(() => {
  sent = [];
  answer = () => Promise.resolve(null);
  vi.stubGlobal("window", {
    __VODED__: {
      invoke: (cmd: string, args: Record<string, unknown>) => {
        sent.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
        return answer();
      },
    },
  });
});

afterEach(() => {
  vi.unstubAllGlobals();
});

const cases: [string, () => Promise<unknown>, string, Record<string, unknown>][] = [
  ["a list without arguments", () => BackendApi.groups(), "groups_list", {}],
  ["a blank search is no search", () => BackendApi.voded({ mode: "today", groupIds: ["all"], search: "   ", tagIds: [] }),
    "voded_list", { mode: "today", groupIds: ["all"], search: null, tagIds: null }],
  ["a search is sent trimmed", () => BackendApi.voded({ groupIds: ["g1"], search: "  отчёт ", tagIds: ["t1"] }),
    "voded_list", { groupIds: ["g1"], search: "отчёт", tagIds: ["t1"] }],
  ["a task with only a title", () => BackendApi.createTask({ title: "Купить" }),
    "task_create", { title: "Купить", content: "", priority: 2, dueDate: null, groupId: null, tagIds: null }],
  ["priority 0 is not the default", () => BackendApi.createTask({ title: "x", priority: 0, tagIds: [] }),
    "task_create", { title: "x", content: "", priority: 0, dueDate: null, groupId: null, tagIds: null }],
  ["a full new task", () => BackendApi.createTask({ title: "x", content: "a", priority: 5, dueDate: "2025-03-07", groupId: "g", tagIds: ["t"] }),
    "task_create", { title: "x", content: "a", priority: 5, dueDate: "2025-03-07", groupId: "g", tagIds: ["t"] }],
  ["recently completed defaults to a day", () => BackendApi.recentlyCompleted(), "voded_recently_completed", { hours: 24 }],
  ["recently completed with hours", () => BackendApi.recentlyCompleted(48), "voded_recently_completed", { hours: 48 }],
  ["open history defaults to 30", () => BackendApi.openHistory(), "voded_open_history", { limit: 30 }],
  ["a checklist item weighs 1 by default", () => BackendApi.addChecklist("t", "пункт"), "checklist_add", { taskId: "t", text: "пункт", weight: 1 }],
  ["several items weigh 1 by default", () => BackendApi.addChecklistMany("t", ["a", "b"]), "checklist_add_many", { taskId: "t", texts: ["a", "b"], weight: 1 }],
  ["an empty tag set clears the tags", () => BackendApi.setTaskTags("t", []), "task_set_tags", { id: "t", tagIds: [] }],
  ["a time report without tags", () => BackendApi.timeReport({ from: "2025-03-01", to: "2025-03-31", groupId: null, tagIds: [] }),
    "time_report", { from: "2025-03-01", to: "2025-03-31", groupId: null, tagIds: null }],
  ["a time report export", () => BackendApi.timeReportExport({ from: "2025-03-01", to: "2025-03-31", groupId: "none", tagIds: ["t"], format: "csv" }),
    "time_report_export", { from: "2025-03-01", to: "2025-03-31", groupId: "none", tagIds: ["t"], format: "csv" }],
  ["content under its command keys", () => BackendApi.updateContent("t", "<p>a</p>", "a"), "task_update_content", { id: "t", contentHtml: "<p>a</p>", contentText: "a" }],
  ["no due date is sent as null", () => BackendApi.setDue("t", null), "task_set_due", { id: "t", dueDate: null }],
  ["font settings under the command's keys", () => BackendApi.setFont({ fontFamily: "Arial", fontColor: "#112233", fontSize: 14, fontFile: "" }),
    "settings_set_font", { family: "Arial", color: "#112233", size: 14, file: "" }],
  ["auto-hide", () => BackendApi.setAutoHide(800, true), "settings_set_auto_hide", { delayMs: 800, holdFocus: true }],
  ["a resize in progress", () => BackendApi.resizePanel(400), "panel_resize", { width: 400 }],
  ["the stored list context", () => BackendApi.setContext(["all"], ["today"]), "settings_set_context", { groupFilter: ["all"], modes: ["today"] }],
  ["a repetition rule from the due date", () => BackendApi.setRecurrence("t", { type: "weekdays", days: [0, 2] }),
    "recurrence_set", { taskId: "t", rule: { type: "weekdays", days: [0, 2] } }],
  ["image bytes as a number array", () => DirectCalls.mediaStore(new Uint8Array([137, 80, 0, 255])), "media_store", { data: [137, 80, 0, 255] }],
  ["image bytes from a buffer", () => BackendApi.storeMedia(new Uint8Array([1, 2]).buffer), "media_store", { data: [1, 2] }],
  ["the taskbar icon is 64 by 64", () => DirectCalls.taskWindowSetIcon(new Uint8Array([1, 2, 3, 4])),
    "task_window_set_icon", { rgba: [1, 2, 3, 4], width: 64, height: 64 }],
  ["the window commands act on the calling window", () => DirectCalls.taskWindowClose(), "task_window_close", {}],
];

describe("BackendApi", () => {
  it.each(cases)("%s", async (_name, call, cmd, args) => {
    await call();
    expect(sent).toEqual([{ cmd, args }]);
  });

  it("passes a rejection on as the plain error text", async () => {
    answer = () => Promise.reject("Задача не найдена");
    await expect(BackendApi.getTask("x")).rejects.toBe("Задача не найдена");
  });

  it("rejects with a text when there is no bridge", async () => {
    vi.stubGlobal("window", {});
    await expect(BackendApi.counters()).rejects.toBe("the native bridge is not available");
  });
});
