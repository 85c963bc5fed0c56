// What a row does by itself: open its task, complete or reopen it, pin it. A completed row stays on
// screen as a done row (kept until the filters change) and the toast offers to take it back.
import { useCallback, useState, type Dispatch, type SetStateAction } from "react";
import { BackendApi, DirectCalls } from "../api/backend";
import type { Task } from "../api/types";
import { broadcastTaskChange } from "./helpers";
import { useLater } from "./hooks";
import type { Toast } from "./PanelParts";

// The check mark shows this long before the row moves to the done rows.
const kCompletionMs = 500;

export interface RowActionDeps {
  reload: () => Promise<unknown>;
  setTasks: Dispatch<(ts: Task[]) => Task[]>;
  setKeptDone: Dispatch<SetStateAction<Task[]>>;
  showToast: (toast: Toast) => void;
  showError: (e: unknown) => void;
}

export function useRowActions({ reload, setTasks, setKeptDone, showToast, showError }: RowActionDeps) {
  const [completingId, setCompletingId] = useState<string | null>(null);
  const later = useLater();

  const openTask = useCallback(
    (id: string) => {
      DirectCalls.taskWindowOpen(id).catch(showError);
    },
    [showError],
  );

  const toggleCompletion = useCallback(
    async (task: Task) => {
      const next = task.status === "done" ? "active" : "done";
      try {
        await BackendApi.setStatus(task.id, next);
        await broadcastTaskChange(task.id);
      } catch (e) {
        showError(e);
        return;
      }
      if (next === "active") {
        setKeptDone((k) => k.filter((t) => t.id !== task.id));
        await reload();
        return;
      }
      const copy: Task = { ...task, status: "done", completedAt: new Date().toISOString() };
      setCompletingId(task.id);
      later(kCompletionMs, () => {
        setCompletingId((c) => (c === copy.id ? null : c));
        setKeptDone((k) => (k.some((t) => t.id === copy.id) ? k : [...k, copy]));
        setTasks((ts) => ts.filter((t) => t.id !== copy.id));
        void reload();
        showToast({
          text: "Выполнено",
          actionLabel: "Вернуть",
          action: async () => {
            setKeptDone((k) => k.filter((t) => t.id !== copy.id));
            try {
              await BackendApi.setStatus(copy.id, "active");
              await broadcastTaskChange(copy.id);
              await reload();
            } catch (e) {
              showError(e);
            }
          },
        });
      });
    },
    [later, reload, setKeptDone, setTasks, showError, showToast],
  );

  const togglePinned = useCallback(
    async (task: Task) => {
      try {
        await BackendApi.setPinned(task.id, !task.pinned);
        await reload();
        await broadcastTaskChange(task.id);
      } catch (e) {
        showError(e);
      }
    },
    [reload, showError],
  );

  return { completingId, openTask, toggleCompletion, togglePinned };
}
