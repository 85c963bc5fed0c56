// The checklist of one row, opened from the row's checklist pill. It loads its items when it opens
// and after every reload of the list while it is open, and ticks one item at a time.
import { useContext, useEffect, useRef, useState } from "react";
import { BackendApi } from "../api/backend";
import type { ChecklistItem, Task } from "../api/types";
import { broadcastTaskChange, percentOf } from "./helpers";
import { useReloadCount, type ReloadCounter } from "./hooks";
import { stopHere } from "./menuParts";
import type { PanelMenus } from "./menuState";
import { PanelOpsContext } from "./PanelOps";

export interface ChecklistPopupProps {
  menus: PanelMenus;
  tasks: readonly Task[];
  /** Grows with every applied reload of the list. */
  reloads: ReloadCounter;
}

export function ChecklistPopup({ menus, tasks, reloads }: ChecklistPopupProps) {
  const ops = useContext(PanelOpsContext)!;
  const reloadCount = useReloadCount(reloads);
  const [loading, setLoading] = useState(false);
  const [toggling, setToggling] = useState(false);
  const request = useRef(0);
  const target = menus.checklist;
  const { setChecklistItems } = menus;
  const showError = ops.showError;

  useEffect(() => {
    // Any newer open, close or reload supersedes the answer still on its way.
    const mine = ++request.current;
    if (!target) {
      setLoading(false);
      return;
    }
    setLoading(true);
    BackendApi.checklist(target.taskId).then(
      (items) => {
        if (mine !== request.current) return;
        setChecklistItems(items);
        setLoading(false);
      },
      (e) => {
        if (mine !== request.current) return;
        setLoading(false);
        showError(e);
      },
    );
  }, [target, reloadCount, setChecklistItems, showError]);

  if (!target) return null;
  const items = menus.checklistItems;
  const task = tasks.find((t) => t.id === target.taskId);

  const flip = (id: string, done: boolean) =>
    setChecklistItems((old) => old.map((i) => (i.id === id ? { ...i, done } : i)));

  const toggle = async (item: ChecklistItem) => {
    if (toggling) return;
    setToggling(true);
    const next = !item.done;
    flip(item.id, next);
    try {
      await BackendApi.toggleChecklist(item.id, next);
    } catch (e) {
      flip(item.id, item.done);
      ops.showError(e);
      setToggling(false);
      return;
    }
    try {
      await ops.reloadList();
      await broadcastTaskChange(item.taskId);
    } catch (e) {
      ops.showError(e);
    } finally {
      setToggling(false);
    }
  };

  return (
    <div
      className="checklist-popup"
      role="dialog"
      aria-label="Чеклист задачи"
      style={{ left: target.x, top: target.y }}
      data-testid="checklist-popup"
      {...stopHere}
    >
      <div className="checklist-popup-head">
        <span>Чеклист</span>
        {task ? (
          <span className="checklist-popup-percent">
            {percentOf(task.checklistDoneWeight, task.checklistTotalWeight)}%
          </span>
        ) : null}
      </div>
      {task ? (
        <div className="checklist-popup-summary">
          Выполнено {task.checklistDone} из {task.checklistTotal} · вес {task.checklistDoneWeight} из{" "}
          {task.checklistTotalWeight}
        </div>
      ) : null}
      <div className="checklist-popup-list">
        {items.length === 0 ? (
          <div className="checklist-popup-empty">{loading ? "Загрузка…" : "Пунктов нет"}</div>
        ) : (
          items.map((item) => (
            <button
              key={item.id}
              type="button"
              className={item.done ? "checklist-popup-item done" : "checklist-popup-item"}
              aria-pressed={item.done}
              title={item.done ? "Снять отметку" : "Отметить выполненным"}
              disabled={toggling}
              data-testid="checklist-popup-item"
              onClick={() => void toggle(item)}
            >
              <span className="checklist-popup-mark">{item.done ? "✓" : null}</span>
              <span className="checklist-popup-text">{item.text}</span>
              <span className="checklist-popup-weight" title={`Вес пункта: ${item.weight}`}>
                вес {item.weight}
              </span>
            </button>
          ))
        )}
      </div>
    </div>
  );
}
