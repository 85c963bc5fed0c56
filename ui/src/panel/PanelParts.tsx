// The panel's fixed parts: header with counters, footer, toast and error banner.
import { ListPlus, Pin, PinOff, Settings as SettingsIcon, X } from "lucide-react";
import type { CSSProperties } from "react";
import type { HealthReport, Tag, TaskCounters } from "../api/types";

export interface Toast {
  text: string;
  actionLabel?: string;
  action?: () => void | Promise<void>;
}

export interface HeaderProps {
  counters: TaskCounters;
  pinned: boolean;
  onAllActive: () => void;
  onToday: () => void;
  onBatchAdd: () => void;
  onPin: () => void;
  onSettings: () => void;
}

export function PanelHeader(p: HeaderProps) {
  const pinLabel = p.pinned ? "Открепить панель" : "Закрепить панель";
  return (
    <header className="panel-head">
      <div className="brand">
        <img className="brand-mark" src="/brand-mark.svg" alt="" width={32} height={32} draggable={false} />
        <div className="brand-text">
          <div className="brand-name">Brenvo Voded</div>
          <div className="counters" data-testid="counters">
            <button
              type="button"
              className="counter-link"
              title="Показать все активные задачи"
              data-testid="counter-active"
              onClick={p.onAllActive}
            >
              <b>{p.counters.active}</b> активных
            </button>
            <span className="sep">·</span>
            <button
              type="button"
              className="counter-link today"
              title="Показать задачи на сегодня и ранее"
              data-testid="counter-today"
              onClick={p.onToday}
            >
              {p.counters.today} на сегодня
            </button>
          </div>
        </div>
      </div>
      <div className="head-actions">
        <button type="button" title="Добавить списком" aria-label="Добавить списком" onClick={p.onBatchAdd}>
          <ListPlus size={16} />
        </button>
        <button
          type="button"
          className={p.pinned ? "active" : undefined}
          title={pinLabel}
          aria-label={pinLabel}
          aria-pressed={p.pinned}
          data-testid="pin-button"
          onClick={p.onPin}
        >
          {p.pinned ? <Pin size={16} /> : <PinOff size={16} />}
        </button>
        <button type="button" title="Настройки" aria-label="Настройки" data-testid="settings-button" onClick={p.onSettings}>
          <SettingsIcon size={16} />
        </button>
      </div>
    </header>
  );
}

export function PanelFooter({ health, onBackup }: { health: HealthReport | null; onBackup: () => void }) {
  return (
    <footer className="panel-foot">
      <span className="sync-state">
        <span className="sync-dot" />
        Локально
      </span>
      <span className="foot-tools">
        <button type="button" title="Создать резервную копию БД" onClick={onBackup}>
          Бэкап
        </button>
      </span>
      <span className="foot-meta" title={health?.dataDir} data-testid="schema-version">
        {health ? `схема БД v${health.schemaVersion}` : "…"}
      </span>
    </footer>
  );
}

export function ToastView({ toast, onClose }: { toast: Toast; onClose: () => void }) {
  return (
    <div className="toast" role="status" data-testid="toast" onClick={(e) => e.stopPropagation()}>
      <span data-testid="toast-text">{toast.text}</span>
      {toast.action ? (
        <button
          type="button"
          data-testid="toast-action"
          onClick={() => {
            onClose();
            void toast.action?.();
          }}
        >
          {toast.actionLabel ?? "Действие"}
        </button>
      ) : null}
    </div>
  );
}

export function ErrorBanner({ text, onClose }: { text: string; onClose: () => void }) {
  return (
    <div className="error-banner" role="alert" data-testid="error-banner">
      <span>{text}</span>
      <button type="button" aria-label="Закрыть ошибку" onClick={onClose}>
        <X size={13} />
      </button>
    </div>
  );
}

/** Toggle chips for tags, each drawn in its tag's colour; pressed while its id is in `selected`. */
export function TagChips(p: {
  tags: readonly Tag[];
  selected: readonly string[];
  /** Gives each chip `tag-chip-<id>`, for lists the tests pick chips from. */
  withTestIds?: boolean;
  onToggle: (tagId: string) => void;
}) {
  return (
    <div className="tag-chips">
      {p.tags.map((t) => {
        const active = p.selected.includes(t.id);
        return (
          <button
            type="button"
            key={t.id}
            className={active ? "tag-chip active" : "tag-chip"}
            style={{ "--tag": t.color } as CSSProperties}
            aria-pressed={active}
            data-testid={p.withTestIds ? `tag-chip-${t.id}` : undefined}
            onClick={() => p.onToggle(t.id)}
          >
            <span className="tag-dot" />
            {t.name}
          </button>
        );
      })}
    </div>
  );
}
