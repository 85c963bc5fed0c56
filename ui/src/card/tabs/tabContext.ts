// What every tab of the task card gets: the task, its details, and the card's ways to change them.
// Each tab's edit state lives in the card (so it survives tab switches) and comes in through props
// with its setter.
import type { Dispatch, SetStateAction } from "react";
import type { ChecklistItem, Comment, Recurrence, Task, TaskEvent, TimeEntry } from "../../api/types";

export interface CardDetails {
  tagIds: string[];
  checklist: ChecklistItem[];
  comments: Comment[];
  events: TaskEvent[];
  entries: TimeEntry[];
  recurrence: Recurrence | null;
}

export const kNoDetails: CardDetails = {
  tagIds: [],
  checklist: [],
  comments: [],
  events: [],
  entries: [],
  recurrence: null,
};

export interface TabContext {
  taskId: string;
  task: Task;
  details: CardDetails;
  /** Saves title and content first, runs the action, reloads and announces the change. */
  runChange: (action: () => Promise<unknown>) => Promise<boolean>;
  setError: (text: string) => void;
}

export type State<T> = [T, Dispatch<SetStateAction<T>>];
