// The open/closed state of the panel's row menu, bulk menu, checklist pop-up and the two sheets.
// The panel holds it, so that its Escape handling, its pop-up report to the native side and its
// "close everything" paths see every pop-up in one place.
import { useCallback, useMemo, useState, type Dispatch, type SetStateAction } from "react";
import type { ChecklistItem, OpenHistoryEntry, Task } from "../api/types";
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
    }),
    [rowMenu, datePicker, bulkMenu, bulkCustom, bulkBusy, checklist, checklistItems, sheet, closeAll, closeRowMenu],
  );
}
