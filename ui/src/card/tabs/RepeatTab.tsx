// The repetition tab: the task's repetition rule, chosen and saved or cleared.
import { BackendApi } from "../../api/backend";
import { errorText } from "../../api/errorText";
import {
  buildRule,
  formatDateKey,
  RepeatTypes,
  toggleWeekday,
  WeekdayLabels,
  type RepeatEditor,
  type RepeatType,
} from "../cardLogic";
import type { State, TabContext } from "./tabContext";

export function RepeatTab({ ctx, state: [st, set] }: { ctx: TabContext; state: State<RepeatEditor> }) {
  const save = async () => {
    let rule;
    try {
      rule = buildRule(st);
    } catch (message) {
      ctx.setError(errorText(message));
      return;
    }
    if (rule === null) await ctx.runChange(() => BackendApi.clearRecurrence(ctx.taskId));
    else {
      const chosen = rule;
      await ctx.runChange(() => BackendApi.setRecurrence(ctx.taskId, chosen, ctx.task.dueDate ?? null));
    }
  };

  const next = ctx.details.recurrence?.nextDate;
  return (
    <div className="tab-body repeat-body">
      <label className="repeat-field">
        <span>Повторение</span>
        <select value={st.type} onChange={(e) => set((s) => ({ ...s, type: e.target.value as RepeatType }))}>
          {RepeatTypes.map((t) => (
            <option key={t.value} value={t.value}>
              {t.label}
            </option>
          ))}
        </select>
      </label>
      {st.type === "interval" ? (
        <label className="repeat-field">
          <span>Интервал, дней</span>
          <input
            type="number"
            min={1}
            max={365}
            value={st.intervalText}
            onChange={(e) => set((s) => ({ ...s, intervalText: e.target.value }))}
          />
        </label>
      ) : null}
      {st.type === "monthday" ? (
        <label className="repeat-field">
          <span>День месяца</span>
          <input
            type="number"
            min={1}
            max={31}
            value={st.dayText}
            onChange={(e) => set((s) => ({ ...s, dayText: e.target.value }))}
          />
        </label>
      ) : null}
      {st.type === "weekdays" ? (
        <div className="repeat-weekdays">
          {WeekdayLabels.map((label, day) => (
            <label key={label}>
              <input
                type="checkbox"
                checked={st.weekdays.includes(day)}
                onChange={() => set((s) => ({ ...s, weekdays: toggleWeekday(s.weekdays, day) }))}
              />
              {label}
            </label>
          ))}
        </div>
      ) : null}
      {ctx.details.recurrence && next ? <p className="settings-note">Следующая задача: {formatDateKey(next)}</p> : null}
      <button type="button" className="settings-button primary" onClick={() => void save()}>
        Сохранить повторение
      </button>
    </div>
  );
}
