// The menus of one row: priority (on the title), due date (on the time button), time (a click on
// the time button) and the general menu (anywhere else on the row, or from the keyboard).
import { useContext, useEffect, useRef } from "react";
import { BackendApi } from "../api/backend";
import type { Task } from "../api/types";
import { formatMinutes } from "../look/time";
import { TimePresets } from "../look/presets";
import { broadcastTaskChange } from "./helpers";
import { deleteConfirmTexts, rowMenuPlace } from "./menuLogic";
import { DueItems } from "../components/DueItems";
import { PriorityItems } from "../components/PriorityItems";
import { onMenuKeyDown, stopHere } from "./menuParts";
import type { PanelMenus } from "./menuState";
import { PanelOpsContext } from "./PanelOps";

const kTitles = { general: "Задача", priority: "Приоритет", due: "Перенести срок", time: "Добавить время" } as const;

export interface RowContextMenuProps {
  menus: PanelMenus;
  rows: readonly Task[];
  setKeptDone: (f: (old: Task[]) => Task[]) => void;
}

export function RowContextMenu({ menus, rows, setKeptDone }: RowContextMenuProps) {
  const ops = useContext(PanelOpsContext)!;
  const ref = useRef<HTMLDivElement>(null);
  const menu = menus.rowMenu;

  // However it was opened (mouse or keyboard), the first item takes the focus so the arrow keys
  // reach the menu instead of scrolling the list, which would close it.
  const focusKey = menu ? `${menu.taskId} ${menu.kind} ${menu.x} ${menu.y}` : "";
  useEffect(() => {
    if (focusKey) ref.current?.querySelector<HTMLButtonElement>("button")?.focus({ preventScroll: true });
  }, [focusKey]);

  if (!menu) return null;
  const task = rows.find((t) => t.id === menu.taskId);
  const place = rowMenuPlace(menu.x, menu.y, window.innerWidth, window.innerHeight);
  const id = menu.taskId;

  const change = async (call: () => Promise<unknown>, toast?: string) => {
    try {
      await call();
      await ops.reloadList();
      await broadcastTaskChange(id);
      if (toast) ops.showToast({ text: toast });
    } catch (e) {
      ops.showError(e);
    }
  };

  const remove = () => {
    menus.closeRowMenu();
    if (!task) return;
    ops.requestConfirm({
      ...deleteConfirmTexts([task]),
      confirmLabel: "Удалить",
      action: async () => {
        try {
          await BackendApi.remove(id);
        } catch (e) {
          ops.showError(e);
          return;
        }
        setKeptDone((k) => k.filter((t) => t.id !== id));
        await ops.reloadList();
        await broadcastTaskChange(id);
        ops.showToast({
          text: "Задача удалена",
          actionLabel: "Вернуть",
          action: () => change(() => BackendApi.restoreDeleted(id)),
        });
      },
    });
  };

  return (
    <div
      ref={ref}
      className="context-menu"
      role="menu"
      style={{ left: place.left, top: place.top }}
      data-testid="row-menu"
      data-kind={menu.kind}
      onKeyDown={onMenuKeyDown}
      {...stopHere}
    >
      <div className="context-title">{kTitles[menu.kind]}</div>
      {menu.kind === "priority" ? (
        <PriorityItems
          withTestIds
          onPick={(priority) => {
            menus.closeRowMenu();
            void change(() => BackendApi.setPriority(id, priority));
          }}
        />
      ) : null}
      {menu.kind === "due" ? (
        <DueItems
          pickerShown={menus.datePicker}
          onShowPicker={() => menus.setDatePicker(true)}
          openNative
          inputClassName="context-date"
          onPick={(dateKey) => {
            menus.closeRowMenu();
            void change(() => BackendApi.setDue(id, dateKey));
          }}
        />
      ) : null}
      {menu.kind === "time"
        ? TimePresets.map((m) => (
            <button
              key={m}
              type="button"
              onClick={() => {
                menus.closeRowMenu();
                void change(() => BackendApi.addTime(id, m), `Добавлено: ${formatMinutes(m)}`);
              }}
            >
              +{formatMinutes(m)}
            </button>
          ))
        : null}
      {menu.kind === "general" ? (
        <>
          <button
            type="button"
            onClick={() => {
              menus.closeRowMenu();
              ops.openTask(id);
            }}
          >
            Открыть
          </button>
          {task ? (
            <button
              type="button"
              data-testid="menu-pin"
              onClick={() => {
                menus.closeRowMenu();
                void ops.togglePinned(task);
              }}
            >
              {task.pinned ? "Открепить" : "Закрепить"}
            </button>
          ) : null}
          {task ? (
            <button
              type="button"
              onClick={() => {
                menus.closeRowMenu();
                void ops.toggleCompletion(task);
              }}
            >
              {task.status === "done" ? "Вернуть" : "Завершить"}
            </button>
          ) : null}
          <button type="button" className="danger" onClick={remove}>
            Удалить
          </button>
        </>
      ) : null}
    </div>
  );
}
