// Task rows for tests: an active, undated, normal-priority task with nothing attached, so a test
// states only the fields it is about.
import type { Task } from "../api/types";

export function task(id: string, fields: Partial<Task> = {}): Task {
  return {
    id,
    title: id,
    groupId: null,
    priority: 2,
    dueDate: null,
    contentHtml: "",
    contentText: "",
    status: "active",
    createdAt: "2025-03-01T08:00:00.000Z",
    completedAt: null,
    rev: "{}",
    pinned: false,
    tags: [],
    tagCount: 0,
    plannedMinutes: null,
    spentMinutes: 0,
    spentTodayMinutes: 0,
    dueMoves: 0,
    checklistTotal: 0,
    checklistDone: 0,
    checklistTotalWeight: 0,
    checklistDoneWeight: 0,
    ...fields,
  };
}
