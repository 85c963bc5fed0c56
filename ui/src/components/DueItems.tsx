// The due-date choices that the card, the composer and the row and bulk menus all offer: the
// presets, "Выбрать дату…" with its date field, and "Убрать срок".
import { useEffect, useRef } from "react";
import { dateKeyInDays } from "../look/dates";
import { DuePresets } from "../look/presets";

export interface DueItemsProps {
  /** The date field is shown (after "Выбрать дату…"); it takes the focus when it appears. */
  pickerShown: boolean;
  onShowPicker: () => void;
  /** A date key, or null to clear the due date. */
  onPick: (dateKey: string | null) => void;
  /** Also opens the web view's own date picker once the field is on screen. */
  openNative: boolean;
  inputClassName: string;
  /** The field's first value. */
  inputDefault?: string;
  /** The field was emptied (only the composer keeps an emptied field as "no due date"). */
  onInputCleared?: () => void;
  /** The due date now, whose preset is marked as chosen. */
  selected?: string | null;
}

export function DueItems(props: DueItemsProps) {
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
      {DuePresets.slice(0, -1).map((p) => {
        const key = dateKeyInDays(p.days ?? 0);
        const chosen = props.selected !== undefined && props.selected === key;
        return (
          <button key={p.label} type="button" className={chosen ? "selected" : undefined} onClick={() => props.onPick(key)}>
            {p.label}
          </button>
        );
      })}
      <button type="button" onClick={props.onShowPicker}>
        Выбрать дату…
      </button>
      {pickerShown ? (
        <input
          ref={input}
          type="date"
          className={props.inputClassName}
          defaultValue={props.inputDefault}
          onChange={(e) => {
            if (e.target.value) props.onPick(e.target.value);
            else props.onInputCleared?.();
          }}
        />
      ) : null}
      <button type="button" onClick={() => props.onPick(null)}>
        {DuePresets[DuePresets.length - 1].label}
      </button>
    </>
  );
}
