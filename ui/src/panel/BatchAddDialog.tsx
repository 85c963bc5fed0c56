// Many tasks at once from a pasted list: one row per line, each with its own due date, group and
// priority before they are sent together. The dialog's text and rows live in the panel (the hook
// below) and are kept when it closes, until it is opened again.
import { ClipboardPaste, X } from "lucide-react";
import { useCallback, useState } from "react";
import { BackendApi } from "../api/backend";
import { errorText } from "../api/errorText";
import { GroupOptions } from "../components/GroupOptions";
import type { Group, Task } from "../api/types";
import { PriorityStyles } from "../look/tables";
import { NO_GROUP } from "./helpers";
import { batchItems, parseBatchLines, type BatchRow } from "./composerLogic";
import type { Toast } from "./PanelParts";
import "./composer.css";

export interface BatchControl {
  open: boolean;
  text: string;
  rows: BatchRow[];
  setText: (text: string) => void;
  setRows: (update: (rows: BatchRow[]) => BatchRow[]) => void;
  /** Opens the dialog with this text and its rows. */
  openWith: (text: string, groupId: string | null) => void;
  close: () => void;
  /** After a successful add: closed, text and rows gone. */
  finish: () => void;
}

export function useBatchAdd(): BatchControl {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState("");
  const [rows, setRowsState] = useState<BatchRow[]>([]);
  const openWith = useCallback((t: string, groupId: string | null) => {
    setText(t);
    setRowsState(parseBatchLines(t, groupId ?? NO_GROUP));
    setOpen(true);
  }, []);
  const close = useCallback(() => setOpen(false), []);
  const finish = useCallback(() => {
    setOpen(false);
    setText("");
    setRowsState([]);
  }, []);
  const setRows = useCallback((update: (rows: BatchRow[]) => BatchRow[]) => setRowsState(update), []);
  return { open, text, rows, setText, setRows, openWith, close, finish };
}

export interface BatchAddDialogProps {
  batch: BatchControl;
  groups: readonly Group[];
  lastGroupId: string | null;
  reloadList: () => Promise<Task[] | undefined>;
  showToast: (toast: Toast) => void;
  showError: (error: unknown) => void;
}

function PriorityOptions() {
  return (
    <>
      {PriorityStyles.map((s) => (
        <option key={s.value} value={s.value}>
          {s.label}
        </option>
      ))}
    </>
  );
}

export function BatchAddDialog(p: BatchAddDialogProps) {
  const { batch } = p;
  if (!batch.open) return null;

  const group = p.lastGroupId ?? NO_GROUP;
  const rebuild = (text: string) => batch.setRows(() => parseBatchLines(text, group));
  const patchRow = (key: string, patch: Partial<BatchRow>) =>
    batch.setRows((rows) => rows.map((r) => (r.key === key ? { ...r, ...patch } : r)));
  const patchAll = (patch: Partial<BatchRow>) => batch.setRows((rows) => rows.map((r) => ({ ...r, ...patch })));

  const fromClipboard = async () => {
    try {
      const text = await BackendApi.readClipboard();
      batch.setText(text);
      rebuild(text);
    } catch (e) {
      p.showError(`Не удалось прочитать буфер: ${errorText(e)}`);
    }
  };

  const add = async () => {
    const items = batchItems(batch.rows);
    if (items.length === 0) {
      p.showError("Добавьте хотя бы одну задачу");
      return;
    }
    try {
      await BackendApi.createMany(items);
    } catch (e) {
      p.showError(e);
      return;
    }
    batch.finish();
    await p.reloadList();
    p.showToast({ text: `Добавлено задач: ${items.length}` });
  };

  return (
    <div
      className="batch-backdrop"
      data-testid="batch-dialog"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) batch.close();
      }}
    >
      <div className="batch-modal" role="dialog" aria-modal="true" aria-label="Добавить списком">
        <div className="batch-head">
          <span>Добавить списком</span>
          <button type="button" className="icon-button" aria-label="Закрыть" onClick={batch.close}>
            <X size={15} />
          </button>
        </div>
        <p className="batch-hint">
          Каждая строка — отдельная задача. Вставьте список и нажмите «Предпросмотр», затем при необходимости
          задайте срок, группу и приоритет.
        </p>
        <textarea
          className="batch-text"
          rows={5}
          placeholder={"Купить молоко\nПозвонить маме\nПодготовить отчёт"}
          data-testid="batch-text"
          value={batch.text}
          onChange={(e) => batch.setText(e.target.value)}
        />
        <div className="batch-actions">
          <button type="button" className="settings-button" onClick={() => void fromClipboard()}>
            <ClipboardPaste size={14} /> Из буфера
          </button>
          <button type="button" className="settings-button" data-testid="batch-preview" onClick={() => rebuild(batch.text)}>
            Предпросмотр
          </button>
        </div>
        {batch.rows.length > 0 ? (
          <>
            <div className="batch-apply">
              <span>Для всех:</span>
              <input
                type="date"
                aria-label="Срок для всех"
                onChange={(e) => patchAll({ dueDate: e.target.value || null })}
              />
              <select
                aria-label="Группа для всех"
                value=""
                onChange={(e) => {
                  if (e.target.value) patchAll({ groupId: e.target.value });
                }}
              >
                <option value="">Группа…</option>
                <GroupOptions groups={p.groups} noGroup={NO_GROUP} />
              </select>
              <select
                aria-label="Приоритет для всех"
                value=""
                onChange={(e) => {
                  if (e.target.value) patchAll({ priority: Number(e.target.value) });
                }}
              >
                <option value="">Приоритет…</option>
                <PriorityOptions />
              </select>
            </div>
            <div className="batch-rows" data-testid="batch-rows">
              {batch.rows.map((row) => (
                <div className="batch-row" key={row.key} data-testid="batch-row">
                  <input
                    type="text"
                    className="batch-title"
                    aria-label="Название задачи"
                    value={row.title}
                    onChange={(e) => patchRow(row.key, { title: e.target.value })}
                  />
                  <input
                    type="date"
                    aria-label="Срок"
                    value={row.dueDate ?? ""}
                    onChange={(e) => patchRow(row.key, { dueDate: e.target.value || null })}
                  />
                  <select
                    aria-label="Группа"
                    value={row.groupId === "all" ? NO_GROUP : row.groupId}
                    onChange={(e) => patchRow(row.key, { groupId: e.target.value })}
                  >
                    <GroupOptions groups={p.groups} noGroup={NO_GROUP} />
                  </select>
                  <select
                    aria-label="Приоритет"
                    value={row.priority}
                    onChange={(e) => patchRow(row.key, { priority: Number(e.target.value) })}
                  >
                    <PriorityOptions />
                  </select>
                  <button
                    type="button"
                    className="icon-button danger"
                    aria-label="Убрать строку"
                    onClick={() => batch.setRows((rows) => rows.filter((r) => r.key !== row.key))}
                  >
                    <X size={13} />
                  </button>
                </div>
              ))}
            </div>
          </>
        ) : null}
        <div className="batch-foot">
          <span className="batch-count" data-testid="batch-count">
            {batch.rows.length} задач
          </span>
          <button type="button" className="ghost" onClick={batch.close}>
            Отмена
          </button>
          <button
            type="button"
            data-testid="batch-add"
            disabled={batch.rows.length === 0}
            onClick={() => void add()}
          >
            Добавить
          </button>
        </div>
      </div>
    </div>
  );
}
