// The panel's window-wide keyboard and pointer handling: Ctrl+F, Ctrl+A and the Escape ladder,
// and the presses that close the pop-ups.
import { useEffect, useRef } from "react";
import type { Task } from "../api/types";
import { escapeStep, isShortcut, type EscapeStep } from "./helpers";

// Presses inside these elements belong to the pop-ups themselves and close nothing.
const kPopupAreas =
  ".dropdown, .context-menu, .bulk-bar, .bulk-menu, .checklist-popup, .row-checklist, .tag-panel, " +
  ".recent-sheet, .select, .tag-button, .recent-link, .batch-backdrop, .confirm-backdrop, .composer-due";
// While one of these is shown, a press on a row only closes it.
const kShownPopups = ".dropdown, .context-menu, .tag-panel, .recent-sheet";

function isEditable(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return !!target.closest("input, textarea, select, [contenteditable='true'], [contenteditable='']");
}

export interface PanelKeys {
  listShown: boolean;
  confirmOpen: boolean;
  searchOpen: boolean;
  /** The toolbar's dropdown or tag panel, the row menu or the checklist pop-up. */
  popupOpen: boolean;
  batchOpen: boolean;
  sheetOpen: boolean;
  bulkMenuOpen: boolean;
  composerExpanded: boolean;
  composerDueOpen: boolean;
  hasSelection: boolean;
  rows: readonly Task[];
  openSearch: () => void;
  selectAll: (rows: readonly Task[]) => void;
  /** Does what Escape does at this step ("dialog": the dialog handles it itself). */
  escape: (step: Exclude<EscapeStep, "dialog">) => void;
}

/** The keys are read at each press from what the latest render handed in. */
export function usePanelKeys(keys: PanelKeys) {
  const latest = useRef(keys);
  latest.current = keys;
  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      const s = latest.current;
      if (isShortcut(e, "f")) {
        e.preventDefault();
        s.openSearch();
        return;
      }
      if (isShortcut(e, "a")) {
        if (!s.listShown || isEditable(e.target) || isEditable(document.activeElement)) return;
        if (s.confirmOpen || s.popupOpen || s.batchOpen) return;
        e.preventDefault();
        s.selectAll(s.rows);
        return;
      }
      if (e.key !== "Escape") return;
      const step = escapeStep({
        confirmOpen: s.confirmOpen,
        batchOrSheetOpen: s.batchOpen || s.sheetOpen,
        composerDueOpen: s.composerDueOpen,
        searchOpen: s.searchOpen,
        bulkMenuOpen: s.bulkMenuOpen,
        popupOpen: s.popupOpen || s.composerExpanded,
        hasSelection: s.hasSelection,
      });
      if (step !== "dialog") s.escape(step);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);
}

/**
 * A press outside the pop-ups closes them, and so does the window losing the focus. A press that
 * only closes a pop-up must not also open the row under it; a right press on a row leaves the
 * closing to the row's own menu, which opens next.
 */
export function useCloseOnPress(closePopups: () => void) {
  useEffect(() => {
    let swallowClick = false;
    const onPress = (e: MouseEvent) => {
      swallowClick = false;
      const target = e.target instanceof Element ? e.target : null;
      if (target?.closest(kPopupAreas)) return;
      const onRow = !!target?.closest(".task-row");
      if (e.button === 2) {
        if (!onRow) {
          e.preventDefault();
          closePopups();
        }
        return;
      }
      const shown = !!document.querySelector(kShownPopups);
      closePopups();
      if (shown && onRow) {
        e.preventDefault();
        e.stopPropagation();
        swallowClick = true;
      }
    };
    const onClick = (e: MouseEvent) => {
      if (!swallowClick) return;
      swallowClick = false;
      e.preventDefault();
      e.stopPropagation();
    };
    const onBlur = () => closePopups();
    window.addEventListener("mousedown", onPress, true);
    window.addEventListener("click", onClick, true);
    window.addEventListener("blur", onBlur);
    return () => {
      window.removeEventListener("mousedown", onPress, true);
      window.removeEventListener("click", onClick, true);
      window.removeEventListener("blur", onBlur);
    };
  }, [closePopups]);
}
