// The two bottom links and their sheets: tasks completed in the last day, and the history of
// opened tasks with whether each changed while it was open.
import { CircleCheck, History, X } from "lucide-react";
import { useContext } from "react";
import { BackendApi } from "../api/backend";
import { formatMinutes } from "../look/time";
import type { PanelMenus, SheetKind } from "./menuState";
import { stopHere } from "./menuParts";
import { PanelOpsContext } from "./PanelOps";

/** The web view's default Russian date-and-time form; empty for a missing or unreadable time. */
function whenText(timestamp: string | null | undefined): string {
  const t = Date.parse(String(timestamp ?? ""));
  return Number.isFinite(t) ? new Date(t).toLocaleString("ru-RU") : "";
}

export interface RecentLinksProps {
  menus: PanelMenus;
  /** Closes the toolbar dropdown and the tag panel. */
  closeToolbar: () => void;
}

export function RecentLinks({ menus, closeToolbar }: RecentLinksProps) {
  const ops = useContext(PanelOpsContext)!;

  const open = async (kind: SheetKind) => {
    menus.setSheet(null);
    menus.closeRowMenu();
    closeToolbar();
    try {
      if (kind === "recent") {
        const recent = await BackendApi.recentlyCompleted(24);
        menus.setSheet({ kind, recent, history: [] });
      } else {
        const history = await BackendApi.openHistory(30);
        menus.setSheet({ kind, recent: [], history });
      }
    } catch (e) {
      ops.showError(e);
    }
  };

  return (
    <div className="bottom-links">
      <button type="button" className="recent-link" data-testid="recent-link" onClick={() => void open("recent")}>
        <CircleCheck size={13} />
        <span className="recent-link-label">Недавно завершённые задачи</span>
      </button>
      <button type="button" className="recent-link" data-testid="history-link" onClick={() => void open("history")}>
        <History size={13} />
        <span className="recent-link-label">История</span>
      </button>
    </div>
  );
}

export function RecentSheet({ menus }: { menus: PanelMenus }) {
  const ops = useContext(PanelOpsContext)!;
  const sheet = menus.sheet;
  if (!sheet) return null;
  const recent = sheet.kind === "recent";
  const openTask = (id: string) => {
    menus.setSheet(null);
    ops.openTask(id);
  };

  return (
    <div className="recent-sheet" data-testid="recent-sheet" data-kind={sheet.kind} {...stopHere}>
      <div className="recent-head">
        <span>{recent ? "Недавно завершённые" : "История открытий"}</span>
        <button
          type="button"
          aria-label={recent ? "Закрыть список" : "Закрыть историю"}
          onClick={() => menus.setSheet(null)}
        >
          <X size={13} />
        </button>
      </div>
      <div className="recent-list">
        {recent ? (
          sheet.recent.length === 0 ? (
            <div className="recent-empty">За последние 24 часа ничего не завершено.</div>
          ) : (
            sheet.recent.map((t) => (
              <button key={t.id} type="button" className="recent-item" onClick={() => openTask(t.id)}>
                <span className="recent-title">{t.title}</span>
                <span className="recent-meta">
                  {whenText(t.completedAt)}
                  {t.spentMinutes > 0 ? ` · ${formatMinutes(t.spentMinutes)}` : ""}
                </span>
              </button>
            ))
          )
        ) : sheet.history.length === 0 ? (
          <div className="recent-empty">Пока нет открытых задач.</div>
        ) : (
          sheet.history.map((h, i) => (
            <button key={`${h.taskId} ${i}`} type="button" className="recent-item" onClick={() => openTask(h.taskId)}>
              <span className="recent-title">{h.title}</span>
              <span className="recent-meta">
                {whenText(h.openedAt)} ·{" "}
                <span className={h.changed ? "history-changed" : "history-unchanged"}>
                  {h.changed ? "изменения были" : "без изменений"}
                </span>
              </span>
            </button>
          ))
        )}
      </div>
    </div>
  );
}
