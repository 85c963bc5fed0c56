// The "?" tab: the help with the keyboard shortcuts, the change log and the program's identity.
import { CircleHelp, History, Info, Keyboard } from "lucide-react";
import type { HealthReport } from "../api/types";
import { Changelog, HelpSections, ShortcutList } from "./content";

export function InfoTab({ health }: { health: HealthReport | null }) {
  const versionText = health?.version ?? "…";
  const schemaText = health ? String(health.schemaVersion) : "…";
  return (
    <>
      <details className="settings-spoiler">
        <summary>
          <CircleHelp size={15} />
          Справка
        </summary>
        <div className="spoiler-body">
          <p className="settings-note">
            Portable-трекер задач для Linux: выезжающая панель у края экрана, карточка задачи, учёт времени и личная
            синхронизация. Версия {versionText}, схема БД v{schemaText}. Данные лежат в папке BrenvoVodedData рядом с
            файлом программы или в папке, которую задаёт переменная окружения BRENVO_DATA_DIR. Телеметрии нет.
          </p>
          {HelpSections.map((section) => (
            <div className="spoiler-block" key={section.title}>
              <h4>{section.title}</h4>
              <ul className="help-list">
                {section.items.map((item) => (
                  <li key={item}>{item}</li>
                ))}
              </ul>
            </div>
          ))}
          <div className="spoiler-block">
            <h4>
              <Keyboard size={14} />
              Горячие клавиши
            </h4>
            <div className="help-keys">
              {ShortcutList.map((s) => (
                <div className="help-key-row" key={s.keys}>
                  <kbd>{s.keys}</kbd>
                  <span>{s.action}</span>
                </div>
              ))}
            </div>
          </div>
        </div>
      </details>
      <details className="settings-spoiler">
        <summary>
          <History size={15} />
          История изменений
        </summary>
        <div className="spoiler-body">
          <p className="settings-note">
            Записи добавляются с каждой новой сборкой. Текущая версия — {versionText}. Полная история также лежит в файле
            CHANGELOG.md рядом с проектом.
          </p>
          <div className="changelog">
            {Changelog.map((entry) => (
              <article className="changelog-entry" key={`${entry.date} ${entry.title}`}>
                <header className="changelog-head">
                  <span className="changelog-version">{entry.version}</span>
                  <span className="changelog-date">{entry.date}</span>
                </header>
                <div className="changelog-title">{entry.title}</div>
                <ul className="help-list">
                  {entry.lines.map((line) => (
                    <li key={line}>{line}</li>
                  ))}
                </ul>
              </article>
            ))}
          </div>
        </div>
      </details>
      <details className="settings-spoiler">
        <summary>
          <Info size={15} />О программе
        </summary>
        <div className="spoiler-body">
          <dl className="settings-dl">
            <dt>Приложение</dt>
            <dd>Brenvo Voded</dd>
            <dt>Версия</dt>
            <dd>{versionText}</dd>
            <dt>Схема БД</dt>
            <dd>v{schemaText}</dd>
          </dl>
          <p className="settings-note">
            Portable-сборка. Данные лежат рядом с файлом программы или в папке из BRENVO_DATA_DIR, телеметрии нет.
            Лицензии: WebKitGTK (LGPL-2.1), React (MIT), TipTap (MIT), lucide (ISC).
          </p>
          <div className="settings-actions">
            <button type="button" className="settings-button" disabled>
              Проверить обновления вручную
            </button>
          </div>
        </div>
      </details>
    </>
  );
}
