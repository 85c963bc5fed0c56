// The task window's root: loads what the card needs once (health report, groups, tags), puts the
// taskbar icon in place and tells the native side when the window may be shown.
import { useEffect, useRef, useState } from "react";
import { BackendApi, DirectCalls } from "../api/backend";
import { benchMark } from "../api/bridge";
import { errorText } from "../api/errorText";
import { EventNames } from "../api/events";
import type { Group, HealthReport, Tag } from "../api/types";
import { useEvent } from "../api/useEvent";
import { TaskCard } from "./TaskCard";
import { updateWindowIcon } from "./windowIcon";
import "./card.css";

const kReadyFallbackMs = 1500;

interface Loaded {
  health: HealthReport;
  groups: Group[];
  tags: Tag[];
}

// Two animation frames: the card's first frame has then been painted.
function afterTwoFrames(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));
}

export function TaskWindowRoot({ taskId }: { taskId: string }) {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [error, setError] = useState<string | null>(null);
  const fallback = useRef<number | null>(null);
  const [readyRequest, setReadyRequest] = useState(0);

  useEffect(() => {
    document.body.classList.add("task-window-body");
    return () => document.body.classList.remove("task-window-body");
  }, []);

  useEffect(() => {
    let live = true;
    fallback.current = window.setTimeout(() => {
      fallback.current = null;
      DirectCalls.taskWindowReady().catch(() => {});
    }, kReadyFallbackMs);
    (async () => {
      try {
        const [health, groups, tags, task] = await Promise.all([
          DirectCalls.health(),
          BackendApi.groups(),
          BackendApi.tags(),
          BackendApi.getTask(taskId).catch(() => null),
        ]);
        if (task) await updateWindowIcon(task.title, task.priority);
        if (!live) return;
        setLoaded({ health, groups, tags });
        setReadyRequest((n) => n + 1);
      } catch (e) {
        if (live) setError(errorText(e));
      }
    })();
    return () => {
      live = false;
      if (fallback.current !== null) window.clearTimeout(fallback.current);
      fallback.current = null;
    };
  }, [taskId]);

  // Signalled after the card has rendered; again if the fallback already showed the window.
  useEffect(() => {
    if (readyRequest === 0) return;
    if (fallback.current !== null) window.clearTimeout(fallback.current);
    fallback.current = null;
    let live = true;
    afterTwoFrames().then(() => {
      if (live) DirectCalls.taskWindowReady().catch(() => {});
    });
    benchMark(`card-ready:${taskId}`);
    return () => {
      live = false;
    };
  }, [readyRequest, taskId]);

  // Without a card (loading, or a failed start) nothing else answers the close request.
  useEvent(EventNames.taskCloseRequested, () => {
    if (!loaded) DirectCalls.taskWindowClose().catch(() => {});
  });

  return (
    <div className="task-window-shell">
      {loaded ? (
        <TaskCard
          key={taskId}
          taskId={taskId}
          dataDir={loaded.health.dataDir}
          groups={loaded.groups}
          tags={loaded.tags}
        />
      ) : error ? (
        <div className="card-window-loading card-window-error" role="alert">
          {error}
        </div>
      ) : (
        <div className="card-window-loading">Загрузка…</div>
      )}
    </div>
  );
}
