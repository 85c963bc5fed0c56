// The fixed parts of the task card around its tabs: the header (also the window's title bar), the
// meta row (priority, due date, group, planned time), the tag chips and the footer.
import { CalendarDays, ChevronDown, CircleCheck, CircleDashed, Clock3, Ellipsis, Maximize2, Minus } from "lucide-react";
import type { CSSProperties } from "react";
import { DirectCalls } from "../api/backend";
import type { Group, Tag, Task } from "../api/types";
import { DueItems } from "../components/DueItems";
import { GroupOptions } from "../components/GroupOptions";
import { PriorityItems } from "../components/PriorityItems";
import { priorityStyle } from "../look/tables";
import { formatHours, formatMinutes, parseHours } from "../look/time";
import { formatDateKey, nowDateTimeInput, saveLabel, toDateTimeInput, type SaveState } from "./cardLogic";

export interface CardHeaderProps {
  task: Task;
  saveState: SaveState;
  dirty: boolean;
  menuOpen: boolean;
  setMenuOpen: (update: (open: boolean) => boolean) => void;
  onDelete: () => void;
  /** "Записать" while there are unsaved edits, else "Закрыть". */
  onSaveOrClose: () => void;
}

export function CardHeader(p: CardHeaderProps) {
  return (
    <header className="card-head" data-voded-drag-region="deep">
      <span className="card-kicker">Задача</span>
      {p.task.spentMinutes > 0 ? (
        <span className="card-spent" title={`Потрачено: ${formatMinutes(p.task.spentMinutes)}`}>
          <Clock3 size={12} />
          {formatMinutes(p.task.spentMinutes)}
        </span>
      ) : null}
      <span className="card-drag" />
      <span className={`card-saved ${p.saveState}`}>{saveLabel(p.saveState, p.dirty)}</span>
      <div className="card-menu-wrap">
        <button
          type="button"
          className="card-icon-button card-menu-button"
          aria-label="Меню задачи"
          aria-expanded={p.menuOpen}
          onClick={() => p.setMenuOpen((open) => !open)}
        >
          <Ellipsis size={15} />
        </button>
        {p.menuOpen ? (
          <div className="card-menu" role="menu">
            <button
              type="button"
              role="menuitem"
              className="danger"
              onClick={() => {
                p.setMenuOpen(() => false);
                p.onDelete();
              }}
            >
              Удалить задачу
            </button>
          </div>
        ) : null}
      </div>
      <button
        type="button"
        className="card-icon-button"
        aria-label="Свернуть"
        onClick={() => DirectCalls.taskWindowMinimize().catch(() => {})}
      >
        <Minus size={15} />
      </button>
      <button
        type="button"
        className="card-icon-button"
        aria-label="Развернуть"
        onClick={() => DirectCalls.taskWindowToggleMaximize().catch(() => {})}
      >
        <Maximize2 size={14} />
      </button>
      <button type="button" className={p.dirty ? "card-close dirty" : "card-close"} onClick={p.onSaveOrClose}>
        {p.dirty ? "Записать" : "Закрыть"}
      </button>
    </header>
  );
}

/** Which of the meta row's two menus is open. */
export interface MetaMenus {
  priority: boolean;
  due: boolean;
  /** The due menu shows its date field. */
  dueInput: boolean;
}

export interface CardMetaProps {
  task: Task;
  groups: readonly Group[];
  menus: MetaMenus;
  setMenus: (update: (m: MetaMenus) => MetaMenus) => void;
  onPriority: (priority: number) => void;
  /** A date key, or null for no due date. */
  onDue: (dueDate: string | null) => void;
  onGroup: (groupId: string | null) => void;
  onPlanned: (minutes: number | null) => void;
}

export function CardMeta({ task, groups, menus, setMenus, ...on }: CardMetaProps) {
  const style = priorityStyle(task.priority);
  return (
    <div className="card-meta">
      <div className="card-priority-wrap">
        <button
          type="button"
          className="card-priority"
          aria-label="Приоритет"
          aria-expanded={menus.priority}
          onClick={() => setMenus((m) => ({ ...m, priority: !m.priority, due: false }))}
        >
          <span className="priority-dot" style={{ background: style.accent }} />
          <span className="card-meta-label">{style.label}</span>
          <ChevronDown size={13} className="card-chevron" />
        </button>
        {menus.priority ? (
          <div className="card-priority-menu">
            <PriorityItems
              selected={task.priority}
              onPick={(priority) => {
                setMenus((m) => ({ ...m, priority: false }));
                on.onPriority(priority);
              }}
            />
          </div>
        ) : null}
      </div>

      <div className="card-due-wrap">
        <button
          type="button"
          className="card-due"
          aria-label="Срок"
          aria-expanded={menus.due}
          onClick={() => setMenus((m) => ({ priority: false, due: !m.due, dueInput: false }))}
        >
          <CalendarDays size={13} />
          <span className="card-meta-label">{task.dueDate ? formatDateKey(task.dueDate) : "Без срока"}</span>
          <ChevronDown size={13} className="card-chevron" />
        </button>
        {menus.due ? (
          <div className="card-due-menu">
            <DueItems
              pickerShown={menus.dueInput}
              onShowPicker={() => setMenus((m) => ({ ...m, dueInput: true }))}
              openNative={false}
              inputClassName="card-due-input"
              inputDefault=""
              onPick={on.onDue}
            />
          </div>
        ) : null}
      </div>

      <select
        className="card-group"
        aria-label="Группа"
        value={task.groupId ?? "none"}
        onChange={(e) => on.onGroup(e.target.value === "none" ? null : e.target.value)}
      >
        <GroupOptions groups={groups} noGroup="none" />
      </select>

      <input
        key={String(task.plannedMinutes)}
        type="number"
        className="planned-input"
        min={0}
        step={0.5}
        placeholder="План, ч"
        aria-label="Запланировано часов"
        title="Запланировано часов"
        defaultValue={formatHours(task.plannedMinutes)}
        onBlur={(e) => {
          const minutes = parseHours(e.target.value);
          if (minutes !== (task.plannedMinutes ?? null)) on.onPlanned(minutes);
        }}
      />
    </div>
  );
}

export function CardTagChips(p: { tags: readonly Tag[]; linked: ReadonlySet<string>; onToggle: (id: string) => void }) {
  return (
    <div className="card-tags" aria-label="Теги задачи">
      {p.tags.length === 0 ? (
        <span className="tag-empty">Тегов нет</span>
      ) : (
        p.tags.map((t) => (
          <button
            key={t.id}
            type="button"
            className={p.linked.has(t.id) ? "tag-chip active" : "tag-chip"}
            style={{ "--tag": t.color } as CSSProperties}
            onClick={() => p.onToggle(t.id)}
          >
            {t.name}
          </button>
        ))
      )}
    </div>
  );
}

export interface CardFooterProps {
  task: Task;
  /** The creation time as the field holds it ("YYYY-MM-DDTHH:MM", local). */
  createdInput: string;
  setCreatedInput: (value: string) => void;
  onCreated: (value: string) => void;
  onStatus: () => void;
}

export function CardFooter({ task, createdInput, setCreatedInput, onCreated, onStatus }: CardFooterProps) {
  return (
    <footer className="card-foot">
      <label className="card-created" title="Дата и время создания задачи">
        <CalendarDays size={12} />
        Создана:
        <input
          type="datetime-local"
          className="card-created-input"
          aria-label="Дата и время создания"
          max={nowDateTimeInput()}
          value={createdInput}
          onChange={(e) => {
            if (e.target.value) setCreatedInput(e.target.value);
          }}
          onBlur={() => {
            if (createdInput && createdInput !== toDateTimeInput(task.createdAt)) onCreated(createdInput);
          }}
        />
      </label>
      <span className="card-hint">Ctrl+S — сохранить · Esc — закрыть</span>
      <button type="button" className={`status-toggle ${task.status}`} onClick={onStatus}>
        {task.status === "done" ? <CircleDashed size={13} /> : <CircleCheck size={13} />}
        {task.status === "done" ? "Вернуть" : "Завершить"}
      </button>
    </footer>
  );
}
