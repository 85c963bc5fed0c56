// The card's window-wide keys and presses: Escape closes (or first the task menu), Ctrl+S saves,
// Ctrl+Enter sends the comment on the comments tab, Tab and Shift+Tab switch tabs; a press
// outside the meta row's menus closes them, and leaving the window saves with autosave on.
import { useEffect, useRef } from "react";
import { isTabKey } from "../keys";
import { cycleTab, type CardTabId } from "./cardLogic";

export interface CardKeys {
  anyDialog: boolean;
  taskMenu: boolean;
  closeTaskMenu: () => void;
  tab: CardTabId;
  loaded: boolean;
  autosave: () => boolean;
  requestClose: () => void;
  saveEdits: () => Promise<unknown>;
  sendComment: () => Promise<unknown>;
  selectTab: (tab: CardTabId) => void;
  closeMenus: () => void;
}

/** Each press reads what the latest render handed in. */
export function useCardKeys(keys: CardKeys) {
  const latest = useRef(keys);
  latest.current = keys;

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const k = latest.current;
      if (e.key === "Escape") {
        // The editor marks Escape as handled, so a handled key still closes; the image preview and
        // the fields that take Escape themselves stop it before it gets here.
        if (k.anyDialog) return;
        if (k.taskMenu) {
          k.closeTaskMenu();
          return;
        }
        e.preventDefault();
        k.requestClose();
      } else if ((e.ctrlKey || e.metaKey) && (e.code === "KeyS" || e.key.toLowerCase() === "s")) {
        e.preventDefault();
        void k.saveEdits();
      } else if ((e.ctrlKey || e.metaKey) && e.key === "Enter" && k.tab === "comments") {
        e.preventDefault();
        void k.sendComment();
      }
    };
    // Caught before any field sees it, so Tab never moves the focus and always switches tabs.
    const onTab = (e: KeyboardEvent) => {
      const k = latest.current;
      if (!isTabKey(e) || e.ctrlKey || e.metaKey || e.altKey) return;
      if (!k.loaded || k.anyDialog) return;
      e.preventDefault();
      // Nor does the editor's list keymap see it (it would indent the item under the caret).
      e.stopPropagation();
      k.closeTaskMenu();
      k.closeMenus();
      k.selectTab(cycleTab(k.tab, e.shiftKey));
    };
    const onBlur = () => {
      latest.current.closeMenus();
      if (latest.current.autosave()) void latest.current.saveEdits();
    };
    const onPointer = (e: PointerEvent) => {
      const target = e.target instanceof Element ? e.target : null;
      if (target?.closest(".card-priority-wrap, .card-due-wrap")) return;
      latest.current.closeMenus();
    };
    const onClick = (e: MouseEvent) => {
      const target = e.target instanceof Element ? e.target : null;
      if (target?.closest(".card-menu-button")) return;
      latest.current.closeTaskMenu();
    };
    window.addEventListener("keydown", onKey);
    window.addEventListener("keydown", onTab, true);
    window.addEventListener("blur", onBlur);
    window.addEventListener("pointerdown", onPointer, true);
    window.addEventListener("click", onClick);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("keydown", onTab, true);
      window.removeEventListener("blur", onBlur);
      window.removeEventListener("pointerdown", onPointer, true);
      window.removeEventListener("click", onClick);
    };
  }, []);
}
