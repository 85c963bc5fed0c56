// The checklist tab's two edit rows: the one that adds items and the one that edits an item in place.
import { Check, ClipboardPaste, Plus, X } from "lucide-react";
import type { ClipboardEvent, KeyboardEvent, RefObject } from "react";
import { kWeightMax, kWeightMin, type ChecklistState } from "../cardLogic";
import type { State } from "./tabContext";

/** The row that adds items: a text (a pasted list adds one item per line) and a weight. */
export function ChecklistAddRow(p: {
  state: State<ChecklistState>;
  onAdd: () => void;
  onPaste: (e: ClipboardEvent<HTMLInputElement>) => void;
  onClipboard: () => void;
}) {
  const [st, set] = p.state;
  const addOnEnter = (e: KeyboardEvent) => {
    if (e.key !== "Enter") return;
    e.preventDefault();
    p.onAdd();
  };
  return (
    <div className="checklist-add">
      <input
        type="text"
        placeholder="Новый пункт…"
        aria-label="Новый пункт чеклиста"
        value={st.newText}
        onChange={(e) => set((s) => ({ ...s, newText: e.target.value }))}
        onPaste={p.onPaste}
        onKeyDown={addOnEnter}
      />
      <input
        type="number"
        className="checklist-weight-input"
        min={kWeightMin}
        max={kWeightMax}
        step={1}
        placeholder="Вес"
        title="Вес пункта (по умолчанию 1)"
        aria-label="Вес нового пункта"
        value={st.newWeight}
        onChange={(e) => set((s) => ({ ...s, newWeight: e.target.value }))}
        onKeyDown={addOnEnter}
      />
      <button
        type="button"
        className="checklist-paste"
        title="Добавить пункты из буфера обмена — по одному в строке"
        onClick={p.onClipboard}
      >
        <ClipboardPaste size={13} /> Из буфера
      </button>
      <button type="button" className="checklist-add-button" aria-label="Добавить пункт" onClick={p.onAdd}>
        <Plus size={15} />
      </button>
    </div>
  );
}

/** An item's editor in its row: Enter saves, Escape gives up, and so does a press outside it. */
export function ChecklistEditRow(p: {
  rowRef: RefObject<HTMLDivElement | null>;
  state: State<ChecklistState>;
  onKeys: (e: KeyboardEvent) => void;
  onSave: () => void;
  onCancel: () => void;
}) {
  const [st, set] = p.state;
  return (
    <div className="checklist-edit-row" ref={p.rowRef}>
      <input
        type="text"
        className="checklist-edit"
        autoFocus
        aria-label="Текст пункта"
        value={st.editText}
        onChange={(e) => set((s) => ({ ...s, editText: e.target.value }))}
        onKeyDown={p.onKeys}
      />
      <input
        type="number"
        min={kWeightMin}
        max={kWeightMax}
        step={1}
        aria-label="Вес пункта"
        title="Вес пункта"
        value={st.editWeight}
        onChange={(e) => set((s) => ({ ...s, editWeight: e.target.value }))}
        onKeyDown={p.onKeys}
      />
      <button
        type="button"
        className="checklist-save"
        aria-label="Сохранить пункт"
        title="Сохранить"
        onClick={p.onSave}
      >
        <Check size={13} />
      </button>
      <button
        type="button"
        className="checklist-remove"
        aria-label="Отменить редактирование"
        title="Отмена"
        onClick={p.onCancel}
      >
        <X size={13} />
      </button>
    </div>
  );
}
