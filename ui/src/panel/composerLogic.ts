// The pure logic of the quick-add composer and the batch dialog: turning typed, pasted or dropped
// text into task drafts, and choosing the group a new task gets from the composer and the filter.
import type { BatchTaskInput } from "../api/types";
import { todayDateKey } from "../look/dates";
import { ALL_GROUPS, NO_GROUP, isAllGroups, withoutAll } from "./helpers";

export const kTitleLimit = 500;
export const kDefaultPriority = 2;

export interface ComposerEntry {
  title: string;
  content: string;
  priority: number;
  dueDate: string | null;
  /** `all`, `none` or a group id. */
  groupId: string;
  tagIds: string[];
}

export function newComposerEntry(): ComposerEntry {
  return { title: "", content: "", priority: kDefaultPriority, dueDate: todayDateKey(), groupId: ALL_GROUPS, tagIds: [] };
}

/** After a creation or "Отмена": the texts, due date and tags start over; priority and group stay. */
export function clearedEntry(entry: ComposerEntry): ComposerEntry {
  return { ...newComposerEntry(), priority: entry.priority, groupId: entry.groupId };
}

export interface BatchRow {
  key: string;
  title: string;
  dueDate: string | null;
  /** `none` or a group id; `all` is read as no group too. */
  groupId: string;
  priority: number;
}

// A list mark counts only as the line's very first character, so an indented "- x" keeps its dash.
const kListMark = /^[-*•]\s*/;

/** One row per non-empty line of a typed or pasted list, list marks removed. */
export function parseBatchLines(text: string, groupId: string, now: number = Date.now()): BatchRow[] {
  const stamp = now.toString(36);
  const titles = text
    .split(/\r?\n/)
    .map((line) => line.replace(kListMark, "").trim())
    .filter((line) => line !== "");
  return titles.map((line, n) => ({
    key: `${stamp}-${n}`,
    title: line.slice(0, kTitleLimit),
    dueDate: null,
    groupId,
    priority: kDefaultPriority,
  }));
}

/** What `voded_create_many` receives: the titled rows, trimmed, with `all` and `none` as no group. */
export function batchItems(rows: readonly BatchRow[]): BatchTaskInput[] {
  return rows
    .filter((row) => row.title.trim() !== "")
    .map((row) => ({
      title: row.title.trim(),
      dueDate: row.dueDate,
      groupId: row.groupId === ALL_GROUPS || row.groupId === NO_GROUP ? null : row.groupId,
      priority: row.priority,
    }));
}

/** The composer's group select follows the group filter. */
export function composerGroupForFilter(filter: readonly string[], lastGroupId: string | null): string {
  if (isAllGroups(filter)) return lastGroupId ?? ALL_GROUPS;
  const ids = withoutAll(filter);
  if (ids.length === 1) return ids[0];
  return ids.find((id) => id !== NO_GROUP) ?? NO_GROUP;
}

/**
 * The group a task made in the composer gets (null for none). A filter on some groups wins over a
 * choice outside them, so the new task shows up in the list that is on screen.
 */
export function resolveComposerGroup(
  composerGroup: string,
  lastGroupId: string | null,
  filter: readonly string[],
): string | null {
  const choice = composerGroup === ALL_GROUPS ? lastGroupId : composerGroup === NO_GROUP ? null : composerGroup;
  if (isAllGroups(filter)) return choice;
  const ids = withoutAll(filter);
  if (ids.length === 1) return ids[0] === NO_GROUP ? null : ids[0];
  if (choice !== null && ids.includes(choice)) return choice;
  if (choice === null && ids.includes(NO_GROUP)) return null;
  return ids.find((id) => id !== NO_GROUP) ?? null;
}

/** Dropped text as a draft: the first non-empty line is the title, the lines after it the content. */
export function draftFromText(text: string): { title: string; content: string } | null {
  if (text.trim() === "") return null;
  const lines = text.split(/\r?\n/).map((line) => line.trim());
  const first = lines.findIndex((line) => line !== "");
  if (first < 0) return null;
  // Counted in code points, so a title never ends in half of a surrogate pair.
  const title = Array.from(lines[first]).slice(0, kTitleLimit).join("");
  const content = lines.slice(first + 1).join("\n").trim();
  return { title, content };
}

/** A drag that carries text: one of its types is "text", "text/plain" or another "text/…". */
export function carriesText(types: readonly string[]): boolean {
  return types.some((type) => {
    const t = type.toLowerCase();
    return t === "text" || t === "text/plain" || t.startsWith("text/");
  });
}

/** Where a drop is not taken: inside a menu or dialog, or a field other than the composer's own. */
export function dropBlockedAt(target: Element | null): boolean {
  if (!target) return false;
  if (target.closest(".context-menu, .checklist-popup, .dropdown, .batch-modal, .confirm-dialog, .recent-sheet")) {
    return true;
  }
  const field = target.closest("input, textarea, [contenteditable='true'], [contenteditable='']");
  return !!field && !field.closest(".composer");
}

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  isComposing: boolean;
  defaultPrevented: boolean;
}

/** The character a key press typed into the list view starts a task with, or null. */
export function typedStartCharacter(e: KeyLike): string | null {
  if (e.defaultPrevented || e.isComposing || e.ctrlKey || e.altKey || e.metaKey) return null;
  if (Array.from(e.key).length !== 1 || e.key === " ") return null;
  return e.key;
}
