// The data tab: the synchronisation placeholder, the deleted tasks with restore and purge, the data
// folders, the plain-text export and the backups.
import { CloudOff, Copy, Database, Download, FolderOpen, RotateCcw, Trash2 } from "lucide-react";
import { BackendApi } from "../api/backend";
import { errorText } from "../api/errorText";
import type { DeletedTask, HealthReport } from "../api/types";
import type { SettingsActions } from "./hooks";
import { deletedMeta, SyncIntervalOptions } from "./logic";

export interface DataTabProps {
  health: HealthReport | null;
  trash: { deleted: DeletedTask[]; reload: () => Promise<void> };
  onChanged: () => Promise<unknown>;
  actions: SettingsActions;
}

// The parts of the data folder that have a button of their own after "Открыть папку".
const kFolders: readonly [string, string][] = [
  ["logs", "Логи"],
  ["backups", "Копии"],
  ["exports", "Экспорт"],
];

export function DataTab({ health, trash, onChanged, actions }: DataTabProps) {
  const { run, notify } = actions;

  const restore = async (id: string) => {
    try {
      await BackendApi.restoreDeleted(id);
    } catch (e) {
      actions.reportError(errorText(e));
      return;
    }
    await trash.reload();
    await onChanged();
    notify("Задача восстановлена");
  };

  const copyList = (withDue: boolean) =>
    void run(async () => {
      const text = await BackendApi.exportVoded(withDue, false);
      await BackendApi.writeClipboard(text);
    }, () => "Список скопирован в буфер");

  const exportToFile = (withDue: boolean) =>
    void run(() => BackendApi.exportVoded(withDue, true), (path) => `Файл: ${path}`);

  return (
    <>
      <section className="settings-section">
        <h3>
          <CloudOff size={15} />
          Синхронизация
        </h3>
        <p className="settings-note">
          Google Drive подключается после появления OAuth client ID и secret. Приложение полностью работает локально и без
          синхронизации.
        </p>
        <div className="settings-actions">
          <span className="settings-badge">Не подключено</span>
        </div>
        <label className="field">
          <span>Интервал</span>
          <select className="text-input" aria-label="Интервал синхронизации" value="15" disabled onChange={() => {}}>
            {SyncIntervalOptions.map((o) => (
              <option key={o.value} value={o.value}>
                {o.label}
              </option>
            ))}
          </select>
        </label>
        <div className="settings-actions">
          <button type="button" className="settings-button" disabled>
            Подключить Google
          </button>
        </div>
      </section>
      <section className="settings-section">
        <h3>
          <Trash2 size={15} />
          Удалённые задачи
        </h3>
        <p className="settings-note">Удалённую задачу можно восстановить. Окончательное удаление необратимо.</p>
        <div className="settings-list">
          {trash.deleted.length === 0 ? <p className="settings-note">Удалённых задач нет.</p> : null}
          {trash.deleted.map((task) => (
            <div className="settings-row" key={task.id} data-testid="deleted-row">
              <div className="deleted-main">
                <div className="deleted-title">{task.title}</div>
                <div className="deleted-meta">{deletedMeta(task)}</div>
              </div>
              <button
                type="button"
                className="icon-button"
                title="Восстановить"
                aria-label="Восстановить"
                onClick={() => void restore(task.id)}
              >
                <RotateCcw size={13} />
              </button>
              <button
                type="button"
                className="icon-button danger"
                title="Удалить навсегда"
                aria-label="Удалить навсегда"
                onClick={() =>
                  actions.ask({
                    title: "Удалить навсегда?",
                    message: `Задача «${task.title}» и её комментарии, история и время будут удалены без возможности восстановления.`,
                    confirmLabel: "Удалить навсегда",
                    action: async () => {
                      await BackendApi.purgeDeleted(task.id);
                      await trash.reload();
                    },
                  })
                }
              >
                <Trash2 size={13} />
              </button>
            </div>
          ))}
        </div>
      </section>
      {actions.settings ? (
        <section className="settings-section">
          <h3>
            <Database size={15} />
            Данные
          </h3>
          <div className="field">
            <span>Папка данных</span>
            <code className="settings-path" title={health?.dataDir ?? undefined}>
              {health?.dataDir ?? "…"}
            </code>
            <div className="settings-actions">
              <button type="button" className="settings-button" onClick={() => void run(() => BackendApi.openDataSubdir(""))}>
                <FolderOpen size={14} />
                Открыть папку
              </button>
              {kFolders.map(([folder, label]) => (
                <button
                  key={folder}
                  type="button"
                  className="settings-button"
                  onClick={() => void run(() => BackendApi.openDataSubdir(folder))}
                >
                  {label}
                </button>
              ))}
            </div>
          </div>
          <div className="field">
            <span>Экспорт списка</span>
            <p className="settings-note">Только названия активных задач, без содержимого.</p>
            <div className="settings-actions">
              <button type="button" className="settings-button" onClick={() => copyList(true)}>
                <Copy size={14} />
                Со сроками
              </button>
              <button type="button" className="settings-button" onClick={() => copyList(false)}>
                <Copy size={14} />
                Без сроков
              </button>
              <button type="button" className="settings-button" onClick={() => exportToFile(true)}>
                <Download size={14} />В файл со сроками
              </button>
              <button type="button" className="settings-button" onClick={() => exportToFile(false)}>
                <Download size={14} />В файл без сроков
              </button>
            </div>
          </div>
          <div className="field">
            <span>Резервные копии</span>
            <p className="settings-note">
              Хранятся до 7 последних копий БД. Копия создаётся автоматически раз в сутки и вручную кнопкой ниже.
            </p>
            <div className="settings-actions">
              <button
                type="button"
                className="settings-button primary"
                onClick={() => void run(() => BackendApi.backup(), (path) => `Резервная копия: ${path}`)}
              >
                Создать резервную копию
              </button>
            </div>
          </div>
        </section>
      ) : null}
    </>
  );
}
