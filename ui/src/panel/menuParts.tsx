// The items that the row menu and the bulk menu share: priority levels, due presets with the date
// field, and the arrow-key walk through a menu's buttons.
import { useEffect, useRef, type KeyboardEvent } from "react";
import { PriorityStyles } from "../look/tables";
import { dateKeyInDays } from "../look/dates";
import { DuePresets } from "../look/presets";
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

export function PriorityItems({ onPick }: { onPick: (priority: number) => void }) {
  return (
    <>
      {PriorityStyles.map((p) => (
        <button key={p.value} type="button" data-testid={`menu-priority-${p.value}`} onClick={() => onPick(p.value)}>
          <span className="priority-dot" style={{ background: p.accent }} />
          {p.label}
        </button>
      ))}
    </>
  );
}

export function DueItems(props: {
  pickerShown: boolean;
  onShowPicker: () => void;
  /** A date key, or null to clear the due date. */
  onPick: (dateKey: string | null) => void;
  /** The row menu also opens the native picker; the bulk menu only shows the field. */
  openNative: boolean;
}) {
  const input = useRef<HTMLInputElement>(null);
  const { pickerShown, openNative } = props;
  useEffect(() => {
    if (!pickerShown || !input.current) return;
    input.current.focus();
    if (!openNative) return;
    const el = input.current;
    const frame = requestAnimationFrame(() => {
      try {
        el.showPicker?.();
      } catch {
        // Not every web view lets a page open the picker; the focused field still takes typing.
      }
    });
    return () => cancelAnimationFrame(frame);
  }, [pickerShown, openNative]);

  return (
    <>
      {DuePresets.slice(0, -1).map((p) => (
        <button key={p.label} type="button" onClick={() => props.onPick(dateKeyInDays(p.days ?? 0))}>
          {p.label}
        </button>
      ))}
      <button type="button" onClick={props.onShowPicker}>
        Выбрать дату…
      </button>
      {pickerShown ? (
        <input
          ref={input}
          type="date"
          className="context-date"
          onChange={(e) => {
            if (e.target.value) props.onPick(e.target.value);
          }}
        />
      ) : null}
      <button type="button" onClick={() => props.onPick(null)}>
        Убрать срок
      </button>
    </>
  );
}
