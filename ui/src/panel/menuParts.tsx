// What the row menu and the bulk menu share: the arrow-key walk through a menu's buttons, and the
// guard that keeps a menu's presses inside it.
import type { KeyboardEvent } from "react";
import { menuKeyTarget } from "./menuLogic";

/** Arrow keys, Home and End move the focus among the menu's buttons, unless typing in a field. */
export function onMenuKeyDown(e: KeyboardEvent<HTMLElement>) {
  const target = e.target as HTMLElement;
  if (target.closest("input, textarea, select")) return;
  const buttons = [...e.currentTarget.querySelectorAll<HTMLButtonElement>("button:not(:disabled)")];
  const current = buttons.indexOf(document.activeElement as HTMLButtonElement);
  const next = menuKeyTarget(e.key, current, buttons.length);
  if (next === null) return;
  e.preventDefault();
  buttons[next].focus();
}

/** Clicks and presses inside a menu stay inside it. */
export const stopHere = {
  onMouseDown: (e: { stopPropagation: () => void }) => e.stopPropagation(),
  onClick: (e: { stopPropagation: () => void }) => e.stopPropagation(),
  onContextMenu: (e: { stopPropagation: () => void; preventDefault: () => void }) => {
    e.preventDefault();
    e.stopPropagation();
  },
};
