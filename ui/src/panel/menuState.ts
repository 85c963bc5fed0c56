// The open/closed state of the panel's row menu, bulk menu, checklist pop-up and the two sheets,
// and the row's ways to open them. The panel holds it, so that its Escape handling, its pop-up
// report to the native side and its "close everything" paths see every pop-up in one place.
import { useCallback, useMemo, useState, type Dispatch, type SetStateAction } from "react";
import type { ChecklistItem, OpenHistoryEntry, Task } from "../api/types";
import { checklistPlace, timeMenuPoint } from "./menuLogic";
import type { RowMenuKind } from "./TaskList";

export interface RowMenu {
  taskId: string;
  kind: RowMenuKind;
  x: number;
  y: number;
}

export type BulkMenuKind = "due" | "priority" | "time";

export interface BulkMenu {
  kind: BulkMenuKind;
  x: number;
  /** Distance of the menu's bottom edge from the window's bottom. */
  bottom: number;
}

export interface ChecklistTarget {
  taskId: string;
  x: number;
  y: number;
}

export type SheetKind = "recent" | "history";

export interface SheetState {
  kind: SheetKind;
  recent: Task[];
  history: OpenHistoryEntry[];
}

export interface PanelMenus {
  rowMenu: RowMenu | null;
  setRowMenu: Dispatch<SetStateAction<RowMenu | null>>;
  datePicker: boolean;
  setDatePicker: Dispatch<SetStateAction<boolean>>;
  bulkMenu: BulkMenu | null;
  setBulkMenu: Dispatch<SetStateAction<BulkMenu | null>>;
  bulkCustom: string;
  setBulkCustom: Dispatch<SetStateAction<string>>;
  bulkBusy: boolean;
  setBulkBusy: Dispatch<SetStateAction<boolean>>;
  checklist: ChecklistTarget | null;
  setChecklist: Dispatch<SetStateAction<ChecklistTarget | null>>;
  checklistItems: ChecklistItem[];
  setChecklistItems: Dispatch<SetStateAction<ChecklistItem[]>>;
  sheet: SheetState | null;
  setSheet: Dispatch<SetStateAction<SheetState | null>>;
  /** Row menu, checklist pop-up, bulk menu and sheets: what a press elsewhere or a scroll closes. */
  closeAll: () => void;
  closeRowMenu: () => void;
  /** The row's checklist pill: toggles the row's pop-up under the pill. */
  openChecklist: (task: Task, pill: HTMLElement) => void;
  /** A click on the row's time button: the time menu beside it. */
  openTimeMenu: (task: Task, button: HTMLElement) => void;
  /** A right click on the row (or Shift+F10 on it): the menu of that part of the row at the point. */
  openRowMenu: (task: Task, kind: RowMenuKind, x: number, y: number) => void;
}

export function usePanelMenus(): PanelMenus {
  const [rowMenu, setRowMenu] = useState<RowMenu | null>(null);
  const [datePicker, setDatePicker] = useState(false);
  const [bulkMenu, setBulkMenu] = useState<BulkMenu | null>(null);
  const [bulkCustom, setBulkCustom] = useState("");
  const [bulkBusy, setBulkBusy] = useState(false);
  const [checklist, setChecklist] = useState<ChecklistTarget | null>(null);
  const [checklistItems, setChecklistItems] = useState<ChecklistItem[]>([]);
  const [sheet, setSheet] = useState<SheetState | null>(null);

  const closeRowMenu = useCallback(() => {
    setRowMenu(null);
    setDatePicker(false);
  }, []);

  const openChecklist = useCallback((task: Task, pill: HTMLElement) => {
    const place = checklistPlace(pill.getBoundingClientRect(), window.innerWidth, window.innerHeight);
    setRowMenu(null);
    setChecklistItems([]);
    setChecklist((c) => (c?.taskId === task.id ? null : { taskId: task.id, ...place }));
  }, []);

  const openTimeMenu = useCallback((task: Task, button: HTMLElement) => {
    const point = timeMenuPoint(button.getBoundingClientRect(), window.innerWidth, window.innerHeight);
    setDatePicker(false);
    setRowMenu({ taskId: task.id, kind: "time", ...point });
  }, []);

  const openRowMenu = useCallback((task: Task, kind: RowMenuKind, x: number, y: number) => {
    setDatePicker(false);
    setChecklist(null);
    setRowMenu({ taskId: task.id, kind, x, y });
  }, []);

  const closeAll = useCallback(() => {
    setRowMenu(null);
    setDatePicker(false);
    setBulkMenu(null);
    setChecklist(null);
    setSheet(null);
  }, []);

  return useMemo(
    () => ({
      rowMenu,
      setRowMenu,
      datePicker,
      setDatePicker,
      bulkMenu,
      setBulkMenu,
      bulkCustom,
      setBulkCustom,
      bulkBusy,
      setBulkBusy,
      checklist,
      setChecklist,
      checklistItems,
      setChecklistItems,
      sheet,
      setSheet,
      closeAll,
      closeRowMenu,
      openChecklist,
      openTimeMenu,
      openRowMenu,
    }),
    [rowMenu, datePicker, bulkMenu, bulkCustom, bulkBusy, checklist, checklistItems, sheet, closeAll, closeRowMenu,
      openChecklist, openTimeMenu, openRowMenu],
  );
}
