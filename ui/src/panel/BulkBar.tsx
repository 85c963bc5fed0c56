// The bar over the bottom of the list while rows are selected, and its menu: due date, priority,
// time, deletion and status for all selected tasks at once, one task after another.
import { CalendarDays, Check, Clock3, Flag, Trash2, Undo2, X } from "lucide-react";
import { useContext, useEffect, useRef, type MouseEvent as ReactMouseEvent } from "react";
import { BackendApi } from "../api/backend";
import type { Task } from "../api/types";
import { formatMinutes } from "../look/time";
import { TimePresets } from "../look/presets";
import { broadcastTaskChange } from "./helpers";
import { DueItems } from "../components/DueItems";
import { PriorityItems } from "../components/PriorityItems";
import { onMenuKeyDown, stopHere } from "./menuParts";
import type { BulkMenuKind, PanelMenus } from "./menuState";
import {
  bulkButtons,
  bulkMenuPlace,
  bulkSets,
  bulkShares,
  checkBulkMinutes,
  deleteConfirmTexts,
  deletedToast,
  dueToast,
  priorityToast,
  runBulkAction,
  statusToast,
  timeToast,
} from "./menuLogic";
import { PanelOpsContext } from "./PanelOps";
import type { Toast } from "./PanelParts";

export interface BulkBarProps {
  rows: readonly Task[];
  selectedIds: ReadonlySet<string>;
  menus: PanelMenus;
  setKeptDone: (f: (old: Task[]) => Task[]) => void;
  clearSelection: () => void;
  /** Closes the toolbar's dropdown. */
  closeDropdown: () => void;
}

async function broadcastAll(ids: readonly string[]) {
  for (const id of ids) await broadcastTaskChange(id);
}

export function BulkBar(p: BulkBarProps) {
  const ops = useContext(PanelOpsContext)!;
  const { menus } = p;
  const sets = bulkSets(p.rows, p.selectedIds);
  const enabled = bulkButtons(sets, menus.bulkBusy);

  if (sets.selected.length === 0) return null;

  const openMenu = (kind: BulkMenuKind, e: ReactMouseEvent<HTMLButtonElement>) => {
    if (sets.activeSelected.length === 0) return;
    if (menus.bulkMenu?.kind === kind) {
      menus.setBulkMenu(null);
      return;
    }
    const r = e.currentTarget.getBoundingClientRect();
    const place = bulkMenuPlace(r, window.innerWidth, window.innerHeight);
    menus.setDatePicker(false);
    menus.setBulkCustom("");
    menus.setRowMenu(null);
    p.closeDropdown();
    menus.setBulkMenu({ kind, ...place });
  };

  const run = (tasks: readonly Task[], step: (t: Task) => Promise<unknown>, after: (done: Task[]) => string | Toast) =>
    runBulkAction(tasks, step, after, {
      setBusy: menus.setBulkBusy,
      reload: ops.reloadList,
      broadcast: broadcastTaskChange,
      showError: ops.showError,
      showToast: (toast) => ops.showToast(typeof toast === "string" ? { text: toast } : toast),
    });

  const setPriority = (priority: number) => {
    menus.setBulkMenu(null);
    void run(
      sets.activeSelected,
      (t) => BackendApi.setPriority(t.id, priority),
      (done) => priorityToast(priority, done.length),
    );
  };

  const setDue = (dateKey: string | null) => {
    menus.setBulkMenu(null);
    menus.setDatePicker(false);
    void run(
      sets.activeSelected,
      (t) => BackendApi.setDue(t.id, dateKey),
      (done) => dueToast(done.length),
    );
  };

  const addTime = (value: number | string) => {
    if (sets.activeSelected.length === 0) return;
    const checked = checkBulkMinutes(value);
    if ("error" in checked) {
      ops.showError(checked.error);
      return;
    }
    const shares = bulkShares(sets.activeSelected, checked.minutes);
    menus.setBulkMenu(null);
    menus.setBulkCustom("");
    if (shares.length === 0) return;
    const byId = new Map(shares.map((s) => [s.taskId, s.minutes]));
    void run(
      sets.activeSelected.filter((t) => byId.has(t.id)),
      (t) => BackendApi.addTime(t.id, byId.get(t.id)!),
      () => timeToast(shares),
    );
  };

  const setStatus = (status: "done" | "active") => {
    menus.setBulkMenu(null);
    const tasks = sets.selected.filter((t) => t.status !== status);
    if (tasks.length === 0) return;
    void run(
      tasks,
      (t) => BackendApi.setStatus(t.id, status),
      (done) => {
        const ids = new Set(done.map((t) => t.id));
        if (status === "done") {
          const completedAt = new Date().toISOString();
          p.setKeptDone((k) => {
            const kept = new Set(k.map((t) => t.id));
            const added = done.filter((t) => !kept.has(t.id)).map((t) => ({ ...t, status: "done" as const, completedAt }));
            return added.length ? [...k, ...added] : k;
          });
        } else {
          p.setKeptDone((k) => k.filter((t) => !ids.has(t.id)));
        }
        return statusToast(status, done.length);
      },
    );
  };

  const remove = () => {
    menus.setBulkMenu(null);
    const tasks = [...sets.selected];
    if (tasks.length === 0) return;
    const texts = deleteConfirmTexts(tasks);
    ops.requestConfirm({
      ...texts,
      confirmLabel: "Удалить",
      action: () =>
        run(
          tasks,
          (t) => BackendApi.remove(t.id),
          (done) => {
            const ids = new Set(done.map((t) => t.id));
            p.setKeptDone((k) => k.filter((t) => !ids.has(t.id)));
            p.clearSelection();
            return {
              text: deletedToast(done.length),
              actionLabel: "Вернуть",
              // The undo runs without the busy flag: the bar may already be gone.
              action: async () => {
                try {
                  for (const t of done) await BackendApi.restoreDeleted(t.id);
                  await ops.reloadList();
                  await broadcastAll(done.map((t) => t.id));
                } catch (e) {
                  ops.showError(e);
                }
              },
            };
          },
        ),
    });
  };

  return (
    <>
      <div className="bulk-bar" role="toolbar" aria-label="Действия для выделенных задач" data-testid="bulk-bar">
        <div className="bulk-head">
          <span className="bulk-title">Действия для выделенных:</span>
          <span className="bulk-count" data-testid="bulk-count">
            {sets.selected.length}
          </span>
          <button
            type="button"
            className="bulk-clear"
            title="Снять выделение (Esc)"
            aria-label="Снять выделение"
            disabled={menus.bulkBusy}
            onClick={p.clearSelection}
          >
            <X size={13} />
          </button>
        </div>
        <div className="bulk-actions">
          <button type="button" disabled={!enabled.due} onClick={(e) => openMenu("due", e)} data-testid="bulk-due">
            <CalendarDays size={13} />
            Срок
          </button>
          <button
            type="button"
            disabled={!enabled.priority}
            onClick={(e) => openMenu("priority", e)}
            data-testid="bulk-priority"
          >
            <Flag size={13} />
            Приоритет
          </button>
          <button type="button" disabled={!enabled.time} onClick={(e) => openMenu("time", e)} data-testid="bulk-time">
            <Clock3 size={13} />
            Время
          </button>
          <button
            type="button"
            className="bulk-danger"
            disabled={!enabled.remove}
            onClick={remove}
            data-testid="bulk-delete"
          >
            <Trash2 size={13} />
            Удалить
          </button>
          <button
            type="button"
            title="Вернуть выбранные завершённые задачи"
            disabled={!enabled.reopen}
            onClick={() => setStatus("active")}
            data-testid="bulk-reopen"
          >
            <Undo2 size={13} />
            Вернуть
          </button>
          <button
            type="button"
            className="bulk-success"
            title="Завершить выбранные активные задачи"
            disabled={!enabled.complete}
            onClick={() => setStatus("done")}
            data-testid="bulk-complete"
          >
            <Check size={13} />
            Завершить
          </button>
        </div>
      </div>
      {menus.bulkMenu ? (
        <BulkMenuView menus={menus} onPriority={setPriority} onDue={setDue} onTime={addTime} />
      ) : null}
    </>
  );
}

function BulkMenuView(p: {
  menus: PanelMenus;
  onPriority: (priority: number) => void;
  onDue: (dateKey: string | null) => void;
  onTime: (value: number | string) => void;
}) {
  const { menus } = p;
  const menu = menus.bulkMenu!;
  const ref = useRef<HTMLDivElement>(null);
  const custom = useRef<HTMLInputElement>(null);
  // The focus leaves the bulk bar's button so the arrow keys walk the menu; the time menu's own
  // number field takes it instead, ready for a custom amount.
  useEffect(() => {
    if (menu.kind === "time") custom.current?.focus();
    else ref.current?.querySelector<HTMLButtonElement>("button")?.focus({ preventScroll: true });
  }, [menu.kind]);

  const title =
    menu.kind === "priority" ? "Приоритет выбранных" : menu.kind === "due" ? "Срок для выбранных" : "Добавить время";
  return (
    <div
      ref={ref}
      className="context-menu bulk-menu"
      role="menu"
      style={{ left: menu.x, bottom: menu.bottom }}
      data-testid="bulk-menu"
      onKeyDown={onMenuKeyDown}
      {...stopHere}
    >
      <div className="context-title">{title}</div>
      {menu.kind === "priority" ? <PriorityItems onPick={p.onPriority} withTestIds /> : null}
      {menu.kind === "due" ? (
        <DueItems
          pickerShown={menus.datePicker}
          onShowPicker={() => menus.setDatePicker(true)}
          onPick={p.onDue}
          openNative={false}
          inputClassName="context-date"
        />
      ) : null}
      {menu.kind === "time" ? (
        <>
          {TimePresets.map((m) => (
            <button key={m} type="button" onClick={() => p.onTime(m)}>
              +{formatMinutes(m)}
            </button>
          ))}
          <div className="bulk-time-custom">
            <input
              ref={custom}
              type="number"
              min={1}
              step={1}
              placeholder="Своё, мин"
              value={menus.bulkCustom}
              onChange={(e) => menus.setBulkCustom(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter") {
                  e.preventDefault();
                  p.onTime(menus.bulkCustom);
                }
              }}
            />
            <button type="button" onClick={() => p.onTime(menus.bulkCustom)}>
              ОК
            </button>
          </div>
          <div className="bulk-hint">Пропорционально «Запланировано»; если плана нет ни у кого — поровну.</div>
        </>
      ) : null}
    </div>
  );
}
