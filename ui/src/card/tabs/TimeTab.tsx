// The time tab: the time entries of the task, added from presets, edited and deleted.
import { Clock3, Pencil, Trash2, X } from "lucide-react";
import { BackendApi } from "../../api/backend";
import { errorText } from "../../api/errorText";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { TimePresets } from "../../look/presets";
import { formatMinutes } from "../../look/time";
import { formatDateKey, readTimeEdit } from "../cardLogic";
import type { State, TabContext } from "./tabContext";

export interface TimeState {
  editId: string | null;
  minutes: string;
  date: string;
  confirmDeleteId: string | null;
}

export const kInitialTime: TimeState = { editId: null, minutes: "30", date: "", confirmDeleteId: null };

export function TimeTab({ ctx, state: [st, set] }: { ctx: TabContext; state: State<TimeState> }) {
  const entries = ctx.details.entries;

  const saveEdit = async () => {
    if (!st.editId) return;
    let edit: { minutes: number; date: string };
    try {
      edit = readTimeEdit(st.minutes, st.date);
    } catch (message) {
      ctx.setError(errorText(message));
      return;
    }
    const id = st.editId;
    await ctx.runChange(() => BackendApi.updateTime(id, edit.minutes, edit.date));
    // Closed whatever the answer: a failure stays visible in the error line.
    set((s) => (s.editId === id ? { ...s, editId: null } : s));
  };

  const confirmDelete = async () => {
    const id = st.confirmDeleteId;
    set((s) => ({ ...s, confirmDeleteId: null }));
    if (id) await ctx.runChange(() => BackendApi.deleteTime(id));
  };

  return (
    <div className="tab-body time-body">
      <div className="time-summary">
        <span>
          <Clock3 size={12} /> Потрачено: {formatMinutes(ctx.task.spentMinutes)}
        </span>
        <span>План: {ctx.task.plannedMinutes ? formatMinutes(ctx.task.plannedMinutes) : "—"}</span>
      </div>
      <div className="time-actions">
        {TimePresets.map((m) => (
          <button key={m} type="button" onClick={() => void ctx.runChange(() => BackendApi.addTime(ctx.taskId, m))}>
            +{formatMinutes(m)}
          </button>
        ))}
      </div>
      {entries.length === 0 ? (
        <div className="tab-empty">Записей пока нет</div>
      ) : (
        <div className="time-list">
          {entries.map((entry) =>
            st.editId === entry.id ? (
              <div key={entry.id} className="time-edit">
                <input
                  type="number"
                  min={1}
                  max={1440}
                  step={5}
                  aria-label="Минуты"
                  value={st.minutes}
                  onChange={(e) => set((s) => ({ ...s, minutes: e.target.value }))}
                />
                <span>мин</span>
                <input
                  type="date"
                  aria-label="Дата"
                  value={st.date}
                  onChange={(e) => set((s) => ({ ...s, date: e.target.value }))}
                />
                <button type="button" className="time-ok" onClick={() => void saveEdit()}>
                  ОК
                </button>
                <button
                  type="button"
                  className="ghost"
                  aria-label="Отмена"
                  onClick={() => set((s) => ({ ...s, editId: null }))}
                >
                  <X size={12} />
                </button>
              </div>
            ) : (
              <div key={entry.id} className="time-row">
                <span>{formatMinutes(entry.minutes)}</span>
                <span className="time-date">{formatDateKey(entry.entryDate)}</span>
                <span className="time-row-actions">
                  <button
                    type="button"
                    title="Изменить"
                    onClick={() =>
                      set((s) => ({ ...s, editId: entry.id, minutes: String(entry.minutes), date: entry.entryDate }))
                    }
                  >
                    <Pencil size={12} />
                  </button>
                  <button
                    type="button"
                    className="danger"
                    title="Удалить"
                    onClick={() => set((s) => ({ ...s, confirmDeleteId: entry.id }))}
                  >
                    <Trash2 size={12} />
                  </button>
                </span>
              </div>
            ),
          )}
        </div>
      )}
      <ConfirmDialog
        open={st.confirmDeleteId !== null}
        title="Удалить запись времени?"
        message="Запись будет вычтена из потраченного времени."
        onConfirm={() => void confirmDelete()}
        onCancel={() => set((s) => ({ ...s, confirmDeleteId: null }))}
      />
    </div>
  );
}
