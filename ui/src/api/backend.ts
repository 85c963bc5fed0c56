// The pages' command layer: one method per native command. This module is the only code that calls
// the bridge's invoke; each method makes exactly one call and hands back its promise untouched (no
// retries), so a failure reaches the view as the plain error text. The reads that the panel makes
// at every reload ask for shared answers: an unchanged one is the same frozen value as last time.
import { invoke } from "./bridge";
import type {
  BatchTaskInput,
  ChecklistItem,
  Comment,
  DeletedTask,
  FontSettings,
  Group,
  HealthReport,
  OpenHistoryEntry,
  PanelEdge,
  Recurrence,
  RecurrenceRule,
  Settings,
  StoredMedia,
  Tag,
  Task,
  TaskCounters,
  TaskEvent,
  TaskListQuery,
  NewTask,
  ThemeName,
  TimeEntry,
  TimeReportFilter,
  TimeReportFormat,
  TimeReportRow,
} from "./types";

export type Bytes = Uint8Array | ArrayBuffer | ArrayLike<number>;

// Byte arrays travel as JSON arrays of numbers; a typed array would serialise as an object.
export function byteList(bytes: Bytes): number[] {
  if (bytes instanceof ArrayBuffer) return Array.from(new Uint8Array(bytes));
  return Array.from(bytes as ArrayLike<number>);
}

// The native side reads a missing list the same as null, but an empty one as "match nothing" or
// "clear": the filters send null for "no filter".
function listOrNull(list: readonly string[] | null | undefined): string[] | null {
  return list && list.length > 0 ? [...list] : null;
}

function trimmedOrNull(text: string | null | undefined): string | null {
  if (typeof text !== "string") return null;
  const trimmed = text.trim();
  return trimmed === "" ? null : trimmed;
}

function timeReportArgs(filter: TimeReportFilter): Record<string, unknown> {
  return { from: filter.from, to: filter.to, groupId: filter.groupId, tagIds: listOrNull(filter.tagIds) };
}

const kShared = { shared: true };

export const BackendApi = {
  // groups
  groups: () => invoke<Group[]>("groups_list", {}, kShared),
  createGroup: (name: string, color?: string | null) => invoke<Group>("group_create", { name, color }),
  renameGroup: (id: string, name: string) => invoke<null>("group_rename", { id, name }),
  setGroupColor: (id: string, color: string) => invoke<null>("group_set_color", { id, color }),
  reorderGroups: (ids: string[]) => invoke<null>("groups_reorder", { ids }),
  deleteGroup: (id: string) => invoke<null>("group_delete", { id }),

  // tasks
  counters: () => invoke<TaskCounters>("counters", {}, kShared),
  voded: (query: TaskListQuery) =>
    invoke<Task[]>(
      "voded_list",
      {
        mode: query.mode,
        groupIds: query.groupIds,
        search: trimmedOrNull(query.search),
        tagIds: listOrNull(query.tagIds),
      },
      kShared,
    ),
  createTask: (task: NewTask) =>
    invoke<Task>("task_create", {
      title: task.title,
      content: task.content ?? "",
      // Only an absent priority takes the default: 0 goes through and the native side clamps it.
      priority: task.priority ?? 2,
      dueDate: task.dueDate ?? null,
      groupId: task.groupId ?? null,
      tagIds: listOrNull(task.tagIds),
    }),
  getTask: (id: string) => invoke<Task | null>("task_get", { id }),
  rename: (id: string, title: string) => invoke<null>("task_rename", { id, title }),
  updateContent: (id: string, html: string, text?: string | null) =>
    invoke<null>("task_update_content", { id, contentHtml: html, contentText: text }),
  setPriority: (id: string, priority: number) => invoke<null>("task_set_priority", { id, priority }),
  setPinned: (id: string, pinned: boolean) => invoke<null>("task_set_pinned", { id, pinned }),
  setDue: (id: string, dueDate: string | null) => invoke<null>("task_set_due", { id, dueDate }),
  setCreated: (id: string, createdAt: string) => invoke<null>("task_set_created", { id, createdAt }),
  setGroup: (id: string, groupId: string | null) => invoke<null>("task_set_group", { id, groupId }),
  setStatus: (id: string, status: Task["status"]) => invoke<null>("task_set_status", { id, status }),
  setPlanned: (id: string, minutes: number | null) => invoke<null>("task_set_planned", { id, minutes }),
  remove: (id: string) => invoke<null>("task_delete", { id }),
  restoreDeleted: (id: string) => invoke<null>("task_restore", { id }),
  purgeDeleted: (id: string) => invoke<null>("task_purge", { id }),
  deletedVoded: () => invoke<DeletedTask[]>("voded_deleted"),
  createMany: (items: BatchTaskInput[]) => invoke<Task[]>("voded_create_many", { items }),
  exportVoded: (withDue: boolean, toFile: boolean) => invoke<string>("voded_export", { withDue, toFile }),
  recentlyCompleted: (hours?: number) => invoke<Task[]>("voded_recently_completed", { hours: hours ?? 24 }),
  openHistory: (limit?: number) => invoke<OpenHistoryEntry[]>("voded_open_history", { limit: limit ?? 30 }),

  // clipboard
  readClipboard: () => invoke<string>("clipboard_read"),
  writeClipboard: (text: string) => invoke<null>("clipboard_write", { text }),

  // time entries and reports
  addTime: (taskId: string, minutes: number) => invoke<TimeEntry>("time_add", { taskId, minutes }),
  timeEntries: (taskId: string) => invoke<TimeEntry[]>("time_entries", { taskId }),
  updateTime: (entryId: string, minutes: number, entryDate: string) =>
    invoke<null>("time_update", { entryId, minutes, entryDate }),
  deleteTime: (entryId: string) => invoke<null>("time_delete", { entryId }),
  timeReport: (filter: TimeReportFilter) => invoke<TimeReportRow[]>("time_report", timeReportArgs(filter)),
  timeReportExport: (filter: TimeReportFilter & { format: TimeReportFormat | string }) =>
    invoke<string>("time_report_export", { ...timeReportArgs(filter), format: filter.format }),

  // checklist
  checklist: (taskId: string) => invoke<ChecklistItem[]>("checklist_list", { taskId }),
  addChecklist: (taskId: string, text: string, weight?: number) =>
    invoke<ChecklistItem>("checklist_add", { taskId, text, weight: weight ?? 1 }),
  addChecklistMany: (taskId: string, texts: string[], weight?: number) =>
    invoke<ChecklistItem[]>("checklist_add_many", { taskId, texts, weight: weight ?? 1 }),
  toggleChecklist: (id: string, done: boolean) => invoke<null>("checklist_toggle", { id, done }),
  updateChecklist: (id: string, text: string, weight: number) =>
    invoke<null>("checklist_update", { id, text, weight }),
  reorderChecklist: (taskId: string, ids: string[]) => invoke<null>("checklist_reorder", { taskId, ids }),
  deleteChecklist: (id: string) => invoke<null>("checklist_delete", { id }),

  // repetition
  recurrence: (taskId: string) => invoke<Recurrence | null>("recurrence_get", { taskId }),
  setRecurrence: (taskId: string, rule: RecurrenceRule, baseDate?: string | null) =>
    invoke<Recurrence>("recurrence_set", { taskId, rule, baseDate }),
  clearRecurrence: (taskId: string) => invoke<null>("recurrence_clear", { taskId }),
  runRecurrences: () => invoke<number>("recurrences_run"),

  // tags
  tags: () => invoke<Tag[]>("tags_list", {}, kShared),
  createTag: (name: string, color?: string | null) => invoke<Tag>("tag_create", { name, color }),
  renameTag: (id: string, name: string) => invoke<null>("tag_rename", { id, name }),
  setTagColor: (id: string, color: string) => invoke<null>("tag_set_color", { id, color }),
  deleteTag: (id: string) => invoke<null>("tag_delete", { id }),
  taskTags: (id: string) => invoke<string[]>("task_tags", { id }),
  // An empty list is sent as it is: it removes every tag of the task.
  setTaskTags: (id: string, tagIds: string[]) => invoke<null>("task_set_tags", { id, tagIds }),

  // comments and history
  comments: (taskId: string) => invoke<Comment[]>("comments_list", { taskId }),
  addComment: (taskId: string, body: string) => invoke<Comment>("comment_add", { taskId, body }),
  updateComment: (id: string, body: string) => invoke<null>("comment_update", { id, body }),
  deleteComment: (id: string) => invoke<null>("comment_delete", { id }),
  events: (taskId: string) => invoke<TaskEvent[]>("task_events", { taskId }),

  backup: () => invoke<string>("backup_create"),

  // task windows
  openTaskWindow: (id: string) => invoke<null>("task_window_open", { id }),
  closeTaskWindow: () => invoke<null>("task_window_close"),
  taskTab: (id: string) => invoke<string | null>("task_tab_get", { id }),
  setTaskTab: (id: string, tab: string) => invoke<null>("task_tab_set", { id, tab }),
  storeMedia: (data: Bytes) => invoke<StoredMedia>("media_store", { data: byteList(data) }),

  // settings
  settings: () => invoke<Settings>("settings_get"),
  setTheme: (theme: ThemeName) => invoke<null>("settings_set_theme", { theme }),
  setEdge: (edge: PanelEdge) => invoke<null>("settings_set_edge", { edge }),
  setWidth: (width: number) => invoke<null>("settings_set_width", { width }),
  resizePanel: (width: number, commit?: boolean) => invoke<null>("panel_resize", { width, commit }),
  setHotkey: (hotkey: string) => invoke<null>("settings_set_hotkey", { hotkey }),
  beginHotkeyCapture: () => invoke<null>("hotkey_capture_begin"),
  cancelHotkeyCapture: () => invoke<null>("hotkey_capture_cancel"),
  setAutostart: (enabled: boolean) => invoke<null>("settings_set_autostart", { enabled }),
  setAutoHide: (delayMs: number, holdFocus: boolean) =>
    invoke<null>("settings_set_auto_hide", { delayMs, holdFocus }),
  setEdgeZone: (percent: number) => invoke<null>("settings_set_edge_zone", { percent }),
  setUiScale: (scale: number) => invoke<null>("settings_set_ui_scale", { scale }),
  setTaskAutosave: (enabled: boolean) => invoke<null>("settings_set_task_autosave", { enabled }),
  setFont: (font: FontSettings) =>
    invoke<null>("settings_set_font", {
      family: font.fontFamily,
      color: font.fontColor,
      size: font.fontSize,
      file: font.fontFile,
    }),
  setFontFile: (name: string, data: string) => invoke<FontSettings>("settings_set_font_file", { name, data }),
  readFontFile: (name: string) => invoke<string>("font_file_read", { name }),
  setContext: (groupFilter: string[], modes: string[]) =>
    invoke<null>("settings_set_context", { groupFilter, modes }),

  // side panel and tray
  panelShow: (focus?: boolean) => invoke<null>("panel_show", { focus }),
  panelHide: () => invoke<null>("panel_hide"),
  panelPin: (pinned: boolean) => invoke<null>("panel_pin", { pinned }),
  panelPopup: (open: boolean) => invoke<null>("panel_popup", { open }),
  panelDrag: (active: boolean) => invoke<null>("panel_drag", { active }),
  trayRefresh: () => invoke<null>("tray_refresh"),
  openDataSubdir: (subdir: string) => invoke<null>("open_data_subdir", { subdir }),
};

export type BackendApi = typeof BackendApi;

export const kTaskIconSize = 64;

// Commands that views call by their own names rather than through a method of BackendApi. They
// live here too so that this module stays the one place that talks to invoke.
export const DirectCalls = {
  health: () => invoke<HealthReport>("health"),
  taskWindowOpen: (id: string) => invoke<null>("task_window_open", { id }),
  taskWindowReady: () => invoke<null>("task_window_ready"),
  // The taskbar icon: 64 × 64 RGBA pixels.
  taskWindowSetIcon: (rgba: Bytes) =>
    invoke<null>("task_window_set_icon", { rgba: byteList(rgba), width: kTaskIconSize, height: kTaskIconSize }),
  taskWindowClose: () => invoke<null>("task_window_close"),
  taskWindowMinimize: () => invoke<null>("task_window_minimize"),
  taskWindowToggleMaximize: () => invoke<null>("task_window_toggle_maximize"),
  mediaStore: (data: Bytes) => invoke<StoredMedia>("media_store", { data: byteList(data) }),
  openExternal: (url: string) => invoke<null>("open_external", { url }),
};
