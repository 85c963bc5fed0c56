// The event contract between the pages and with the native side.
import { pageRoute } from "../page";
import { emit, listen, type BridgeEvent } from "./bridge";

export const EventNames = {
  taskChanged: "task-changed",
  taskDeleted: "task-deleted",
  taskAutosaveChanged: "task-autosave-changed",
  themeChanged: "theme-changed",
  fontChanged: "font-changed",
  openSettings: "open-settings",
  panelShown: "panel-shown",
  panelHide: "panel-hide",
  taskCloseRequested: "task-close-requested",
} as const;

/** What a page puts on `task-changed`; the native side sends the event without a payload. */
export interface TaskChangedPayload {
  taskId: string;
  source: string;
}

/** The main panel's source id. */
export const PANEL_SOURCE = "list";

/** A task window's source id: different for every page load, so a card can tell its own changes. */
export function makeCardSourceId(random: () => number = Math.random, now: () => number = Date.now): string {
  return `card-${random().toString(36).slice(2)}-${now()}`;
}

// Made when the page's script loads, so it carries the page's load time.
const cardSource = makeCardSourceId();

/** The source id of this task window page, the same for the page's whole life. */
export function cardSourceId(): string {
  return cardSource;
}

/** The source id this page puts on its changes: its card's id in a task window, else the panel's. */
export function pageSourceId(): string {
  return pageRoute().taskId ? cardSource : PANEL_SOURCE;
}

/** Sends `task-changed` for one task to every window, this one included. */
export function broadcastTaskChange(taskId: string, source: string = pageSourceId()): Promise<unknown> {
  const payload: TaskChangedPayload = { taskId, source };
  return emit(EventNames.taskChanged, payload);
}

/** The main panel reloads on every `task-changed` except its own. */
export function panelShouldReload(payload: unknown): boolean {
  return !(isRecord(payload) && payload.source === PANEL_SOURCE);
}

/** Reads a `task-changed` payload as a card does: a text is the task id; an object gives its text keys. */
export function readTaskChanged(payload: unknown): { taskId: string | null; source: string | null } {
  if (typeof payload === "string") return { taskId: payload, source: null };
  if (isRecord(payload)) {
    return {
      taskId: typeof payload.taskId === "string" ? payload.taskId : null,
      source: typeof payload.source === "string" ? payload.source : null,
    };
  }
  return { taskId: null, source: null };
}

/** A card reloads for a change of its own task made by any other page. */
export function cardShouldReload(payload: unknown, taskId: string, ownSource: string): boolean {
  const read = readTaskChanged(payload);
  return read.taskId === taskId && read.source !== ownSource;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * Subscribes this window to an event; the handler gets the payload. The answer undoes the
 * subscription and may be called before the registration has completed (a view unmounted at once,
 * as StrictMode does on its trial mount): the subscription is then dropped as soon as it exists.
 * A failed subscription is ignored; the view simply hears nothing.
 */
export function subscribe<T>(event: string, handler: (payload: T) => void): () => void {
  let cancelled = false;
  let unlisten: (() => Promise<unknown>) | null = null;
  const drop = (fn: () => Promise<unknown>) => {
    fn().catch(() => {});
  };
  listen<T>(event, (e: BridgeEvent<T>) => {
    if (!cancelled) handler(e.payload);
  }).then(
    (fn) => {
      if (cancelled) drop(fn);
      else unlisten = fn;
    },
    () => {},
  );
  return () => {
    if (cancelled) return;
    cancelled = true;
    if (unlisten) drop(unlisten);
    unlisten = null;
  };
}
