// The page half of closing a task window. Every way to close (Escape, the "Закрыть" button, the
// window manager's close request) stores the shown tab and saves the edits first; with autosave
// off and unsaved edits, the card asks before. Only a save that went through lets the window close.
import { useCallback, useEffect, useRef, useState } from "react";
import { BackendApi, DirectCalls } from "../api/backend";
import { EventNames } from "../api/events";
import { useEvent } from "../api/useEvent";
import type { CardTabId } from "./cardLogic";

// WebKitGTK hands the page one key at a time and queues the rest, but the window manager's close
// request reaches the page at once; typed just before it, the last keys are still queued (2026-12,
// WebKitGTK 2.4x: "abcdef" then Alt+F4 stored "ab"). That close waits until no key has come for
// this long, so it saves every character.
const kKeysQuietMs = 100;

export interface CloseDeps {
  taskId: string;
  tab: CardTabId;
  saveEdits: () => Promise<boolean>;
  showError: (e: unknown) => void;
  autosaveRef: { current: boolean | null };
  dirty: boolean;
  alive: { current: boolean };
}

export function useCloseProtocol({ taskId, tab, saveEdits, showError, autosaveRef, dirty, alive }: CloseDeps) {
  const [asking, setAsking] = useState(false);

  /** Closes the window, after saving the edits when `save` (a failed save keeps it open). */
  const finishClose = useCallback(
    async (save: boolean) => {
      setAsking(false);
      BackendApi.setTaskTab(taskId, tab).catch(() => {});
      if (save && !(await saveEdits())) return;
      try {
        await DirectCalls.taskWindowClose();
      } catch (e) {
        showError(e);
      }
    },
    [taskId, tab, saveEdits, showError],
  );

  const requestClose = useCallback(() => {
    if (autosaveRef.current === false && dirty) setAsking(true);
    else void finishClose(true);
  }, [autosaveRef, dirty, finishClose]);

  const lastKeyAt = useRef(-Infinity);
  const latestRequest = useRef(requestClose);
  latestRequest.current = requestClose;
  useEvent(EventNames.taskCloseRequested, () => {
    void (async () => {
      for (let quiet = performance.now() - lastKeyAt.current; quiet < kKeysQuietMs; ) {
        await new Promise((r) => window.setTimeout(r, kKeysQuietMs - quiet));
        quiet = performance.now() - lastKeyAt.current;
      }
      // The keys that came meanwhile have been drawn: the current handler sees them.
      if (alive.current) latestRequest.current();
    })();
  });

  useEffect(() => {
    const onAnyKey = () => {
      lastKeyAt.current = performance.now();
    };
    window.addEventListener("keydown", onAnyKey, true);
    window.addEventListener("keyup", onAnyKey, true);
    return () => {
      window.removeEventListener("keydown", onAnyKey, true);
      window.removeEventListener("keyup", onAnyKey, true);
    };
  }, []);

  return { asking, setAsking, finishClose, requestClose };
}
