// The time tab: the report of a period, for all groups, no group or one, narrowed by tags, shown
// as rows or exported as CSV or SpreadsheetML into the data folder.
import { Clock3, Download } from "lucide-react";
import type { CSSProperties, Dispatch } from "react";
import { BackendApi } from "../api/backend";
import { errorText } from "../api/errorText";
import type { Group, Tag, TimeReportFormat } from "../api/types";
import { GroupOptions } from "../components/GroupOptions";
import { formatMinutes } from "../look/time";
import type { SettingsActions } from "./hooks";
import { reportMeta, reportPlanned } from "./logic";
import { reportFilter, type ReportAction, type ReportState } from "./state";

export interface TimeReportTabProps {
  groups: readonly Group[];
  tags: readonly Tag[];
  report: ReportState;
  dispatch: Dispatch<ReportAction>;
  actions: SettingsActions;
}

export function TimeReportTab({ groups, tags, report, dispatch, actions }: TimeReportTabProps) {
  const build = async () => {
    try {
      dispatch({ type: "rows", rows: await BackendApi.timeReport(reportFilter(report)) });
    } catch (e) {
      actions.reportError(errorText(e));
    }
  };

  const exportAs = (format: TimeReportFormat) =>
    void actions.run(() => BackendApi.timeReportExport({ ...reportFilter(report), format }), (path) => `Отчёт: ${path}`);

  return (
    <section className="settings-section">
      <h3>
        <Clock3 size={15} />
        Отчёт по времени
      </h3>
      <div className="report-filters">
        <label className="field">
          <span>С</span>
          <input
            type="date"
            className="text-input"
            value={report.from}
            onChange={(e) => dispatch({ type: "from", value: e.target.value })}
          />
        </label>
        <label className="field">
          <span>По</span>
          <input
            type="date"
            className="text-input"
            value={report.to}
            onChange={(e) => dispatch({ type: "to", value: e.target.value })}
          />
        </label>
      </div>
      <div className="report-filters">
        <select
          className="text-input"
          aria-label="Группа отчёта"
          value={report.groupId}
          onChange={(e) => dispatch({ type: "group", value: e.target.value })}
        >
          <option value="all">Все группы</option>
          <GroupOptions groups={groups} noGroup="none" />
        </select>
        <button type="button" className="settings-button" onClick={() => void build()}>
          Построить
        </button>
      </div>
      <div className="report-tags">
        {tags.map((t) => (
          <button
            type="button"
            key={t.id}
            className={`tag-chip${report.tagIds.includes(t.id) ? " active" : ""}`}
            style={{ "--tag": t.color } as CSSProperties}
            onClick={() => dispatch({ type: "toggleTag", id: t.id })}
          >
            {t.name}
          </button>
        ))}
      </div>
      <div className="settings-actions">
        <button type="button" className="settings-button" onClick={() => exportAs("csv")}>
          <Download size={14} />
          CSV
        </button>
        <button type="button" className="settings-button" onClick={() => exportAs("excel")}>
          <Download size={14} />
          Excel
        </button>
      </div>
      <div className="report-list" data-testid="report-list">
        {report.rows.length === 0 ? <p className="settings-note">Нет записей за выбранный период.</p> : null}
        {report.rows.map((row) => {
          const planned = reportPlanned(row);
          return (
            <div className="report-row" key={row.taskId} data-testid="report-row">
              <div className="report-main">
                <div className="report-title">{row.title}</div>
                <div className="report-meta">{reportMeta(row)}</div>
              </div>
              <div className="report-time">
                <b>{formatMinutes(row.spentMinutes)}</b>
                {planned ? <span>{planned}</span> : null}
              </div>
            </div>
          );
        })}
      </div>
    </section>
  );
}
