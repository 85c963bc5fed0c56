// The checklist tab: items with weights and a progress bar, added one by one or from a pasted
// list, edited in place, reordered by dragging or with the arrows.
import { ArrowDown, ArrowUp, Check, GripVertical, X } from "lucide-react";
import { useEffect, useRef, type ClipboardEvent, type KeyboardEvent } from "react";
import { BackendApi } from "../../api/backend";
import { errorText } from "../../api/errorText";
import type { ChecklistItem } from "../../api/types";
import {
  checklistLines,
  checklistProgress,
  dropOrder,
  moveByOne,
  parseWeight,
  type ChecklistState,
  type DropSide,
} from "../cardLogic";
import { ChecklistAddRow, ChecklistEditRow } from "./ChecklistRows";
import type { State, TabContext } from "./tabContext";

export const kInitialChecklist: ChecklistState = {
  newText: "",
  newWeight: "1",
  editId: null,
  editText: "",
  editWeight: "1",
  dragId: null,
  drop: null,
};

export function ChecklistTab({ ctx, state: [st, set] }: { ctx: TabContext; state: State<ChecklistState> }) {
  const items = ctx.details.checklist;
  const ids = items.map((i) => i.id);
  const editRow = useRef<HTMLDivElement>(null);

  const readWeight = (text: string): number | null => {
    try {
      return parseWeight(text);
    } catch (message) {
      ctx.setError(errorText(message));
      return null;
    }
  };

  const resetAdd = () => set((s) => ({ ...s, newText: "", newWeight: "1" }));

  const addOne = async () => {
    const text = st.newText.trim();
    if (!text) return;
    const weight = readWeight(st.newWeight);
    if (weight === null) return;
    if (await ctx.runChange(() => BackendApi.addChecklist(ctx.taskId, text, weight))) resetAdd();
  };

  const addLines = async (text: string) => {
    const weight = readWeight(st.newWeight);
    if (weight === null) return;
    let lines: string[];
    try {
      lines = checklistLines(text);
    } catch (message) {
      ctx.setError(errorText(message));
      return;
    }
    if (await ctx.runChange(() => BackendApi.addChecklistMany(ctx.taskId, lines, weight))) resetAdd();
  };

  const fromClipboard = async () => {
    let text: string;
    try {
      text = await BackendApi.readClipboard();
    } catch (e) {
      ctx.setError(`Не удалось прочитать буфер: ${errorText(e)}`);
      return;
    }
    await addLines(text);
  };

  const onPaste = (e: ClipboardEvent<HTMLInputElement>) => {
    const text = e.clipboardData.getData("text/plain");
    if (!/[\r\n]/.test(text)) return;
    e.preventDefault();
    void addLines(text);
  };

  const openEdit = (item: ChecklistItem) =>
    set((s) => ({ ...s, editId: item.id, editText: item.text, editWeight: String(item.weight) }));
  const cancelEdit = () => set((s) => ({ ...s, editId: null }));

  const saveEdit = async () => {
    if (!st.editId) return;
    const text = st.editText.trim();
    if (!text) return;
    const weight = readWeight(st.editWeight);
    if (weight === null) return;
    const id = st.editId;
    if (await ctx.runChange(() => BackendApi.updateChecklist(id, text, weight))) {
      set((s) => (s.editId === id ? { ...s, editId: null } : s));
    }
  };

  // A press anywhere outside the open editor gives the edit up.
  const editing = st.editId !== null;
  useEffect(() => {
    if (!editing) return;
    const onDown = (e: PointerEvent) => {
      if (editRow.current && e.target instanceof Node && editRow.current.contains(e.target)) return;
      set((s) => ({ ...s, editId: null }));
    };
    document.addEventListener("pointerdown", onDown, true);
    return () => document.removeEventListener("pointerdown", onDown, true);
  }, [editing, set]);

  const reorder = (next: string[] | null) => {
    if (next) void ctx.runChange(() => BackendApi.reorderChecklist(ctx.taskId, next));
  };

  const editKeys = (e: KeyboardEvent) => {
    if (e.key === "Enter") {
      e.preventDefault();
      void saveEdit();
    } else if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      cancelEdit();
    }
  };

  const progress = checklistProgress(items);
  return (
    <div className="tab-body checklist-body">
      {items.length > 0 ? (
        <div className="card-progress" aria-label={`Выполнено ${progress.percent}%`}>
          <div className="progress-bar">
            <span style={{ width: `${progress.percent}%` }} />
          </div>
          <span className="progress-label">
            {progress.percent}% · {progress.done}/{progress.total}
          </span>
        </div>
      ) : null}
      <ChecklistAddRow
        state={[st, set]}
        onAdd={() => void addOne()}
        onPaste={onPaste}
        onClipboard={() => void fromClipboard()}
      />
      {items.length === 0 ? (
        <div className="tab-empty">Пунктов пока нет</div>
      ) : (
        <div className="checklist-list">
          {items.map((item, index) => {
            const isEditing = st.editId === item.id;
            const classes = ["checklist-item"];
            if (item.done) classes.push("done");
            if (st.dragId === item.id) classes.push("dragging");
            if (st.drop?.id === item.id) classes.push(`drop-${st.drop.side}`);
            return (
              <div
                key={item.id}
                className={classes.join(" ")}
                onDragOver={(e) => {
                  if (!st.dragId || st.dragId === item.id) return;
                  e.preventDefault();
                  e.dataTransfer.dropEffect = "move";
                  const rect = e.currentTarget.getBoundingClientRect();
                  const side: DropSide = e.clientY < rect.top + rect.height / 2 ? "before" : "after";
                  if (st.drop?.id !== item.id || st.drop.side !== side) {
                    set((s) => ({ ...s, drop: { id: item.id, side } }));
                  }
                }}
                onDrop={(e) => {
                  e.preventDefault();
                  const dragged = st.dragId;
                  const side = st.drop?.id === item.id ? st.drop.side : "before";
                  set((s) => ({ ...s, dragId: null, drop: null }));
                  if (dragged) reorder(dropOrder(ids, dragged, item.id, side));
                }}
              >
                {isEditing ? null : (
                  <span
                    className="checklist-grip"
                    role="button"
                    tabIndex={0}
                    draggable
                    aria-label={`Перетащить пункт «${item.text}»`}
                    title="Перетащить для изменения порядка (↑/↓ — с клавиатуры)"
                    onDragStart={(e) => {
                      e.dataTransfer.setData("text/plain", item.id);
                      e.dataTransfer.effectAllowed = "move";
                      const row = e.currentTarget.parentElement;
                      if (row) e.dataTransfer.setDragImage(row, 18, 18);
                      set((s) => ({ ...s, dragId: item.id, drop: null }));
                    }}
                    onDragEnd={() => set((s) => ({ ...s, dragId: null, drop: null }))}
                    onKeyDown={(e) => {
                      if (e.key === "ArrowUp" || e.key === "ArrowDown") {
                        e.preventDefault();
                        reorder(moveByOne(ids, item.id, e.key === "ArrowUp" ? -1 : 1));
                      }
                    }}
                  >
                    <GripVertical size={14} />
                  </span>
                )}
                <button
                  type="button"
                  className={item.done ? "checklist-box checked" : "checklist-box"}
                  aria-label={item.done ? "Снять отметку" : "Отметить"}
                  onClick={() => void ctx.runChange(() => BackendApi.toggleChecklist(item.id, !item.done))}
                >
                  {item.done ? <Check size={11} /> : null}
                </button>
                {isEditing ? (
                  <ChecklistEditRow
                    rowRef={editRow}
                    state={[st, set]}
                    onKeys={editKeys}
                    onSave={() => void saveEdit()}
                    onCancel={cancelEdit}
                  />
                ) : (
                  <>
                    <button type="button" className="checklist-text" title="Изменить пункт" onClick={() => openEdit(item)}>
                      {item.text}
                    </button>
                    <button
                      type="button"
                      className="checklist-weight"
                      title="Изменить вес пункта"
                      aria-label={`Вес пункта ${item.weight}, изменить`}
                      onClick={() => openEdit(item)}
                    >
                      вес {item.weight}
                    </button>
                    <button
                      type="button"
                      className="checklist-move"
                      aria-label="Переместить выше"
                      title="Переместить выше"
                      disabled={index === 0}
                      onClick={() => reorder(moveByOne(ids, item.id, -1))}
                    >
                      <ArrowUp size={12} />
                    </button>
                    <button
                      type="button"
                      className="checklist-move"
                      aria-label="Переместить ниже"
                      title="Переместить ниже"
                      disabled={index === items.length - 1}
                      onClick={() => reorder(moveByOne(ids, item.id, 1))}
                    >
                      <ArrowDown size={12} />
                    </button>
                    <button
                      type="button"
                      className="checklist-remove"
                      aria-label="Удалить пункт"
                      onClick={() => void ctx.runChange(() => BackendApi.deleteChecklist(item.id))}
                    >
                      <X size={13} />
                    </button>
                  </>
                )}
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
