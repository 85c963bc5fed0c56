// The records the native commands answer, with the keys exactly as the native side writes them.

export type ListMode =
  | "overdue"
  | "yesterday"
  | "todayAndEarlier"
  | "today"
  | "tomorrow"
  | "thisWeek"
  | "nextWeek"
  | "future"
  | "noDue"
  | "allActive"
  | "completed";

export type TaskStatus = "active" | "done";
export type ThemeName = "system" | "light" | "dark";
export type PanelEdge = "left" | "right";

export interface TaskTag {
  name: string;
  color: string;
}

export interface Task {
  id: string;
  title: string;
  groupId: string | null;
  priority: number;
  dueDate: string | null;
  contentHtml: string;
  contentText: string;
  status: TaskStatus;
  createdAt: string;
  completedAt: string | null;
  /** The revision map, kept as JSON text. */
  rev: string;
  pinned: boolean;
  /** At most three chips, ordered by tag name. */
  tags: TaskTag[];
  tagCount: number;
  plannedMinutes: number | null;
  spentMinutes: number;
  spentTodayMinutes: number;
  dueMoves: number;
  checklistTotal: number;
  checklistDone: number;
  checklistTotalWeight: number;
  checklistDoneWeight: number;
}

export interface Group {
  id: string;
  name: string;
  color: string;
  sortOrder: number;
}

export interface Tag {
  id: string;
  name: string;
  color: string;
}

export interface TaskCounters {
  active: number;
  today: number;
}

export interface DeletedTask {
  id: string;
  title: string;
  groupId: string | null;
  priority: number;
  dueDate: string | null;
  plannedMinutes: number | null;
  spentMinutes: number;
  deletedAt: string;
}

export interface OpenHistoryEntry {
  taskId: string;
  title: string;
  openedAt: string;
  changed: boolean;
  status: TaskStatus;
  dueDate: string | null;
  priority: number;
}

/** One element of a batch creation; keys other than these are ignored by the native side. */
export interface BatchTaskInput {
  title: string;
  dueDate?: string | null;
  groupId?: string | null;
  priority?: number | null;
}

export interface ChecklistItem {
  id: string;
  taskId: string;
  text: string;
  done: boolean;
  sortOrder: number;
  weight: number;
}

export interface Comment {
  id: string;
  taskId: string;
  authorId: string;
  body: string;
  createdAt: string;
  /** The comment carries a tombstone; the list still answers it. */
  deleted: boolean;
}

export interface TimeEntry {
  id: string;
  taskId: string;
  minutes: number;
  entryDate: string;
  createdAt: string;
}

/** Weekdays count 0 = Monday to 6 = Sunday. Further keys are stored with the rule. */
export type RecurrenceRule =
  | { type: "interval"; days?: number; [key: string]: unknown }
  | { type: "workdays"; [key: string]: unknown }
  | { type: "monthday"; day?: number; [key: string]: unknown }
  | { type: "weekdays"; days: number[]; [key: string]: unknown };

export interface Recurrence {
  rule: RecurrenceRule;
  nextDate: string;
}

export interface TaskEvent {
  id: string;
  taskId: string;
  eventType: string;
  field: string | null;
  oldValue: string | null;
  newValue: string | null;
  actorId: string;
  at: string;
}

export interface TimeReportRow {
  taskId: string;
  title: string;
  groupName: string | null;
  priority: number;
  plannedMinutes: number | null;
  spentMinutes: number;
  entryCount: number;
}

export interface FontSettings {
  fontFamily: string;
  /** "#" and six lower-case hex digits, or empty for the theme's colour. */
  fontColor: string;
  fontSize: number;
  /** A file name inside the data folder's fonts folder, or empty. */
  fontFile: string;
}

export interface Settings extends FontSettings {
  theme: ThemeName;
  edge: PanelEdge;
  width: number;
  hotkey: string;
  autostart: boolean;
  /** "all", "none" and group ids. */
  lastGroupFilter: string[];
  mode: ListMode;
  modes: ListMode[];
  hideDelayMs: number;
  holdFocus: boolean;
  edgeZonePercent: number;
  uiScale: number;
  taskAutosave: boolean;
}

export interface StoredMedia {
  sha256: string;
  ext: string;
  mime: string;
  /** The reference kept in task HTML: brenvo-media://{sha256}/{ext}. */
  url: string;
}

export interface HealthReport {
  app: string;
  version: string;
  schemaVersion: number;
  dataDir: string;
}

// ---- what the pages hand to the command layer ----

export interface TaskListQuery {
  mode?: ListMode | string;
  groupIds?: string[] | null;
  search?: string | null;
  tagIds?: string[] | null;
}

export interface NewTask {
  title: string;
  content?: string;
  priority?: number;
  dueDate?: string | null;
  groupId?: string | null;
  tagIds?: string[] | null;
}

export interface TimeReportFilter {
  from: string;
  to: string;
  /** Missing or "all": any group; "none": tasks without a group. */
  groupId: string | null;
  tagIds: string[];
}

export type TimeReportFormat = "csv" | "excel";
