// The virtualised task list and its rows. Every row has the same height, so the rows in view are
// found by arithmetic (helpers.virtualWindow) and only those plus the overscan are rendered.
import { Inbox, Pin, Plus } from "lucide-react";
import { useEffect, type CSSProperties, type KeyboardEvent, type MouseEvent, type RefObject } from "react";
import type { Group, Task } from "../api/types";
import { isOverdue, relativeDateLabel } from "../look/dates";
import { priorityStyle } from "../look/tables";
import {
  ageDays,
  checklistTooltip,
  chipTextColor,
  groupInfo,
  percentOf,
  rowTooltip,
  timeFigure,
  timeTooltip,
  virtualWindow,
} from "./helpers";

/** Where a row asks for one of its menus; the menus themselves live with the panel. */
export type RowMenuKind = "general" | "priority" | "due" | "time";

export interface RowHandlers {
  onRowClick: (task: Task, e: MouseEvent) => void;
  onToggleCompletion: (task: Task) => void;
  onOpenTask: (task: Task) => void;
  onChecklist: (task: Task, target: HTMLElement) => void;
  onTimeButton: (task: Task, target: HTMLElement) => void;
  onRowMenu: (task: Task, kind: RowMenuKind, x: number, y: number) => void;
}

export interface TaskListProps extends RowHandlers {
  listRef: RefObject<HTMLDivElement | null>;
  rows: readonly Task[];
  groups: readonly Group[];
  fontSize: number;
  viewport: { top: number; height: number };
  selection: ReadonlySet<string>;
  completingId: string | null;
  onViewportHeight: (height: number) => void;
  onScroll: (top: number) => void;
  onEmptyClick: () => void;
  /** The empty state's texts; null until the first list answer, so no "empty" shows before it. */
  empty: { title: string; text: string; action: string } | null;
  onEmptyAction: () => void;
}

function chipStyle(color: string | null): CSSProperties | undefined {
  if (!color) return undefined;
  return { "--chip": color, "--chip-fg": chipTextColor(color) } as CSSProperties;
}

export function TaskList(props: TaskListProps) {
  const { listRef, rows, fontSize, viewport, onViewportHeight } = props;

  useEffect(() => {
    const el = listRef.current;
    if (!el) return;
    onViewportHeight(el.clientHeight);
    const observer = new ResizeObserver(() => onViewportHeight(el.clientHeight));
    observer.observe(el);
    return () => observer.disconnect();
    // The observer reports through a setter that never changes.
  }, [listRef, onViewportHeight]);

  const win = virtualWindow(
    rows.map((t) => t.pinned),
    fontSize,
    viewport.top,
    viewport.height,
  );

  const onListClick = (e: MouseEvent<HTMLDivElement>) => {
    const el = e.currentTarget;
    if ((e.target as HTMLElement).closest(".task-row")) return;
    // A click on the scroll bar is no click "inside the list".
    if (e.clientX >= el.getBoundingClientRect().left + el.clientWidth) return;
    props.onEmptyClick();
  };

  return (
    <div
      className="task-list"
      aria-label="Список задач"
      data-testid="task-list"
      ref={listRef}
      onScroll={(e) => props.onScroll(e.currentTarget.scrollTop)}
      onClick={onListClick}
    >
      {rows.length === 0 && props.empty ? (
        <div className="empty" data-testid="empty-state">
          <div className="empty-icon">
            <Inbox size={24} />
          </div>
          <div className="empty-title">{props.empty.title}</div>
          <div className="empty-text">{props.empty.text}</div>
          <button type="button" className="empty-action" onClick={props.onEmptyAction}>
            <Plus size={14} />
            {props.empty.action}
          </button>
        </div>
      ) : (
        <div className="task-virtual" style={{ height: win.total }}>
          <div className="task-window" style={{ top: win.offset }}>
            {rows.slice(win.start, win.end).map((task, i) => (
              <TaskRow
                key={task.id}
                task={task}
                groups={props.groups}
                divider={win.start + i === win.dividerIndex}
                selected={props.selection.has(task.id)}
                completing={props.completingId === task.id}
                handlers={props}
              />
            ))}
          </div>
        </div>
      )}
    </div>
  );
}

interface TaskRowProps {
  task: Task;
  groups: readonly Group[];
  divider: boolean;
  selected: boolean;
  completing: boolean;
  handlers: RowHandlers;
}

function TaskRow({ task, groups, divider, selected, completing, handlers }: TaskRowProps) {
  const done = task.status === "done";
  const priority = priorityStyle(task.priority);
  const group = groupInfo(groups, task.groupId);
  const age = ageDays(task.createdAt);
  const dueText = task.dueDate ? relativeDateLabel(task.dueDate) : null;
  const overdue = !done && isOverdue(task.dueDate);
  const hiddenTags = task.tagCount - task.tags.length;
  const classes = ["task-row"];
  if (done) classes.push("done");
  if (completing) classes.push("completing");
  if (selected) classes.push("selected");
  if (divider) classes.push("pinned-divider");

  const onCheck = (e: MouseEvent) => {
    // With a modifier the check box is part of the row, so the click selects instead.
    if (e.ctrlKey || e.metaKey || e.shiftKey) return;
    e.stopPropagation();
    handlers.onToggleCompletion(task);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.target !== e.currentTarget) return;
    if (e.key === "Enter") {
      e.preventDefault();
      handlers.onOpenTask(task);
    } else if (e.key === "ContextMenu" || (e.key === "F10" && e.shiftKey)) {
      e.preventDefault();
      const r = e.currentTarget.getBoundingClientRect();
      handlers.onRowMenu(task, "general", r.left + 12, Math.min(r.bottom - 6, window.innerHeight - 190));
    }
  };

  const menu = (kind: RowMenuKind) => (e: MouseEvent) => {
    e.preventDefault();
    e.stopPropagation();
    handlers.onRowMenu(task, kind, e.clientX, e.clientY);
  };

  return (
    <div
      className={classes.join(" ")}
      style={{ "--priority": priority.accent, "--soft": priority.soft } as CSSProperties}
      title={rowTooltip(task)}
      tabIndex={0}
      role="listitem"
      data-testid="task-row"
      data-task-id={task.id}
      data-status={task.status}
      onClick={(e) => handlers.onRowClick(task, e)}
      onKeyDown={onKeyDown}
      onContextMenu={menu("general")}
    >
      <div className="row-check">
        <button
          type="button"
          className={done ? "checkbox checked" : "checkbox"}
          aria-label={done ? "Вернуть задачу" : "Завершить задачу"}
          data-testid="row-checkbox"
          onClick={onCheck}
        >
          {done ? "✓" : null}
        </button>
        <span className="row-meta">
          {age}/{task.dueMoves}
        </span>
      </div>
      <div className="row-body">
        <div className="row-title" data-testid="row-title" onContextMenu={menu("priority")}>
          {task.title}
        </div>
        <div className="row-labels">
          {task.pinned ? (
            <span className="row-pin" title="Закреплена" aria-label="Закреплена">
              <Pin size={11} />
            </span>
          ) : null}
          <span
            className={group.color ? "row-group" : "row-group neutral"}
            style={chipStyle(group.color)}
            title={group.name}
            data-testid="row-group"
          >
            {group.name}
          </span>
          {task.tags.length > 0 ? (
            <span className="row-tags" aria-label={`Теги: ${task.tags.map((t) => t.name).join(", ")}`}>
              {task.tags.slice(0, 3).map((tag, i) => (
                <span key={i} className="row-tag-chip" style={chipStyle(tag.color)} title={tag.name}>
                  {tag.name}
                </span>
              ))}
            </span>
          ) : null}
          {hiddenTags > 0 ? (
            <span className="row-tag-more" title={`Ещё тегов: ${hiddenTags}`}>
              +{hiddenTags}
            </span>
          ) : null}
        </div>
      </div>
      <div className="row-side">
        {task.checklistTotal > 0 ? (
          <button
            type="button"
            className="row-checklist"
            title={checklistTooltip(task)}
            aria-label={checklistTooltip(task)}
            onClick={(e) => {
              e.stopPropagation();
              handlers.onChecklist(task, e.currentTarget);
            }}
          >
            {percentOf(task.checklistDoneWeight, task.checklistTotalWeight)}%
          </button>
        ) : null}
      </div>
      <button
        type="button"
        className="row-when"
        title={timeTooltip(task)}
        onClick={(e) => {
          e.stopPropagation();
          handlers.onTimeButton(task, e.currentTarget);
        }}
        onContextMenu={menu("due")}
      >
        {dueText ? (
          <span className={overdue ? "when-date overdue" : "when-date"} data-testid="row-due">
            {dueText}
          </span>
        ) : null}
        <span className="when-time">{timeFigure(task)}</span>
      </button>
    </div>
  );
}
