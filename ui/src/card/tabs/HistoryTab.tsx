// The history tab: what happened to the task, by whom and when.
import { CalendarDays, CircleCheck, CircleDashed, Flag, FolderInput, Pin, Plus, Tag } from "lucide-react";
import { actorLabel, describeEvent, formatDateTime } from "../cardLogic";
import type { TabContext } from "./tabContext";

function EventIcon({ type }: { type: string }) {
  switch (type) {
    case "created":
      return <Plus size={13} />;
    case "completed":
      return <CircleCheck size={13} />;
    case "priority":
      return <Flag size={13} />;
    case "due":
    case "created_at":
      return <CalendarDays size={13} />;
    case "group":
      return <FolderInput size={13} />;
    case "tags":
      return <Tag size={13} />;
    case "pinned":
      return <Pin size={13} />;
    default:
      return <CircleDashed size={13} />;
  }
}

export function HistoryTab({ ctx }: { ctx: TabContext }) {
  const events = ctx.details.events;
  if (events.length === 0) {
    return (
      <div className="tab-body history-list">
        <div className="tab-empty">Истории пока нет</div>
      </div>
    );
  }
  return (
    <div className="tab-body history-list">
      {events.map((e) => (
        <div key={e.id} className="history-item">
          <span className="history-icon">
            <EventIcon type={e.eventType} />
          </span>
          <div className="history-main">
            <div className="history-text">{describeEvent(e)}</div>
            <div className="history-meta">
              {actorLabel(e.actorId)} · {formatDateTime(e.at)}
            </div>
          </div>
        </div>
      ))}
    </div>
  );
}
