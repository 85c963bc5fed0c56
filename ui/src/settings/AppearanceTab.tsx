// The appearance tab: theme, interface scale and the card's autosave; the font; the panel's edge,
// width, hot key, start at login and hiding. Every change is stored at once by its own command.
import { Palette, PanelRight, RotateCcw, Type, Upload } from "lucide-react";
import { useRef, type KeyboardEvent as ReactKeyboardEvent, type RefObject } from "react";
import { BackendApi } from "../api/backend";
import type { PanelEdge, Settings, ThemeName } from "../api/types";
import { applyTheme } from "../look/theme";
import { cleanFontFamily, currentTextColor } from "../look/font";
import type { HotkeyCapture, SettingsActions } from "./hooks";
import {
  captureStep,
  currentFont,
  familyChoices,
  fontCustomised,
  HideDelayOptions,
  kDefaultFontSize,
  kDefaultHotkey,
  kFontFileOption,
  ScaleOptions,
  ThemeOptions,
} from "./logic";

const kEdges: readonly [PanelEdge, string][] = [
  ["left", "Слева"],
  ["right", "Справа"],
];

export interface AppearanceTabProps {
  settings: Settings;
  actions: SettingsActions;
  onTheme: (theme: ThemeName) => void;
  font: { busy: boolean; upload: (file: File | undefined) => Promise<void> };
  hotkey: HotkeyCapture;
  hotkeyField: RefObject<HTMLButtonElement | null>;
}

export function AppearanceTab(p: AppearanceTabProps) {
  const { settings, actions } = p;
  const { save } = actions;

  const chooseTheme = async (theme: ThemeName) => {
    if (await save(() => BackendApi.setTheme(theme), { theme }, "Тема сохранена")) {
      applyTheme(theme);
      p.onTheme(theme);
    }
  };

  return (
    <>
      <section className="settings-section">
        <h3>
          <Palette size={15} />
          Внешний вид
        </h3>
        <p className="settings-note">Тема применяется сразу и сохраняется.</p>
        <div className="segmented" role="group" aria-label="Тема">
          {ThemeOptions.map((t) => (
            <button
              type="button"
              key={t.id}
              className={settings.theme === t.id ? "active" : ""}
              onClick={() => void chooseTheme(t.id)}
            >
              {t.label}
            </button>
          ))}
        </div>
        <label className="field">
          <span>Масштаб элементов и шрифта</span>
          <select
            className="text-input"
            value={String(settings.uiScale)}
            onChange={(e) => {
              const scale = Number(e.target.value);
              void save(() => BackendApi.setUiScale(scale), { uiScale: scale }, "Масштаб интерфейса сохранён");
            }}
          >
            {ScaleOptions.map((s) => (
              <option key={s} value={String(s)}>
                {s}%
              </option>
            ))}
          </select>
        </label>
        <label className="field check-row">
          <span>Автосохранение изменений в карточке задачи</span>
          <input
            type="checkbox"
            checked={settings.taskAutosave}
            onChange={(e) => {
              const enabled = e.target.checked;
              void save(
                () => BackendApi.setTaskAutosave(enabled),
                { taskAutosave: enabled },
                enabled ? "Автосохранение карточки включено" : "Автосохранение карточки выключено",
              );
            }}
          />
        </label>
        <p className="settings-note">
          Если выключено, правки названия и содержания сохраняются кнопкой «Записать» в шапке карточки или Ctrl+S (а
          также при закрытии).
        </p>
      </section>
      <FontSection settings={settings} actions={actions} font={p.font} />
      <PanelSection settings={settings} actions={actions} hotkey={p.hotkey} hotkeyField={p.hotkeyField} />
    </>
  );
}

function FontSection({ settings, actions, font: upload }: Pick<AppearanceTabProps, "settings" | "actions" | "font">) {
  const { saveFont } = actions;
  const fileInput = useRef<HTMLInputElement>(null);
  const font = currentFont(settings);
  return (
    <section className="settings-section">
      <h3>
        <Type size={15} />
        Шрифт
      </h3>
      <p className="settings-note">Применяется ко всему интерфейсу: панели и карточкам задач.</p>
      <label className="field">
        <span>Семейство шрифта</span>
        <select
          className="text-input"
          value={font.fontFile ? kFontFileOption : font.fontFamily}
          onChange={(e) => {
            const value = e.target.value;
            if (value === kFontFileOption) return;
            void saveFont({ fontFamily: cleanFontFamily(value), fontFile: "" }, "Шрифт сохранён");
          }}
        >
          <option value="">Системный (по умолчанию)</option>
          {font.fontFile ? <option value={kFontFileOption}>Из файла: {font.fontFile}</option> : null}
          {familyChoices(font.fontFamily).map((f) => (
            <option key={f} value={f}>
              {f}
            </option>
          ))}
        </select>
      </label>
      <div className="field">
        <span>Шрифт из файла</span>
        <div className="font-file-row">
          <button
            type="button"
            className="settings-button"
            disabled={upload.busy}
            onClick={() => fileInput.current?.click()}
          >
            <Upload size={13} />
            {upload.busy ? "Загрузка…" : "Выбрать файл…"}
          </button>
          {font.fontFile ? (
            <button
              type="button"
              className="link-button"
              disabled={upload.busy}
              onClick={() => void saveFont({ fontFile: "" }, "Шрифт из файла убран")}
            >
              Убрать
            </button>
          ) : null}
          <input
            ref={fileInput}
            type="file"
            hidden
            accept=".ttf,.otf,.woff,.woff2,font/ttf,font/otf,font/woff,font/woff2"
            onChange={(e) => {
              const file = e.target.files?.[0];
              // Cleared at once, so that choosing the same file again is handled again.
              e.target.value = "";
              void upload.upload(file);
            }}
          />
        </div>
        <p className="settings-note">
          {font.fontFile
            ? `Выбран файл: ${font.fontFile}. Он применяется вместо семейства из списка.`
            : "TTF, OTF, WOFF или WOFF2 до 20 МБ. Файл копируется в папку данных и применяется ко всему интерфейсу."}
        </p>
      </div>
      <div className="field">
        <span>Цвет основного текста</span>
        <div className="font-color-row">
          <input
            type="color"
            className="color-input"
            aria-label="Цвет основного текста"
            value={font.fontColor || currentTextColor()}
            onChange={(e) => void saveFont({ fontColor: e.target.value }, "Шрифт сохранён")}
          />
          <span className="settings-note">{font.fontColor || "Сейчас используется цвет темы"}</span>
          {font.fontColor ? (
            <button type="button" className="link-button" onClick={() => void saveFont({ fontColor: "" }, "Цвет текста сброшен")}>
              Цвет темы
            </button>
          ) : null}
        </div>
      </div>
      <div className="field">
        <span>Размер шрифта</span>
        <div className="range-row">
          <input
            type="range"
            min={9}
            max={20}
            step={1}
            value={font.fontSize}
            aria-label="Размер шрифта"
            onChange={(e) => void saveFont({ fontSize: Number(e.target.value) }, "Шрифт сохранён")}
          />
          <span className="range-value">{font.fontSize} px</span>
        </div>
      </div>
      <div className="settings-actions">
        <button
          type="button"
          className="settings-button"
          disabled={!fontCustomised(font)}
          onClick={() =>
            void saveFont({ fontFamily: "", fontColor: "", fontFile: "", fontSize: kDefaultFontSize }, "Шрифт сброшен по умолчанию")
          }
        >
          <RotateCcw size={13} />
          Сбросить шрифт
        </button>
      </div>
      <p className="settings-note">
        Сброс возвращает системный шрифт, цвет темы и базовый размер {kDefaultFontSize} px, а также убирает шрифт из
        файла.
      </p>
    </section>
  );
}

function PanelSection(p: Pick<AppearanceTabProps, "settings" | "actions" | "hotkey" | "hotkeyField">) {
  const { settings, actions } = p;
  const { save } = actions;
  // The two hiding values travel together; the other one is read from the latest copy.
  const saveAutoHide = (delayMs: number, holdFocus: boolean) =>
    void save(() => BackendApi.setAutoHide(delayMs, holdFocus), { hideDelayMs: delayMs, holdFocus }, "Автоскрытие сохранено");
  return (
    <section className="settings-section">
      <h3>
        <PanelRight size={15} />
        Панель
      </h3>
      <div className="field">
        <span>Край экрана</span>
        <div className="segmented" role="group" aria-label="Край экрана">
          {kEdges.map(([edge, label]) => (
            <button
              type="button"
              key={edge}
              className={settings.edge === edge ? "active" : ""}
              onClick={() => void save(() => BackendApi.setEdge(edge), { edge }, "Край панели сохранён")}
            >
              {label}
            </button>
          ))}
        </div>
      </div>
      <div className="field">
        <span data-testid="settings-width">Ширина: {settings.width} px</span>
        <div className="settings-actions">
          <button
            type="button"
            className="settings-button"
            onClick={() => void save(() => BackendApi.setWidth(380), { width: 380 }, "Ширина сброшена")}
          >
            Сбросить до 380 px
          </button>
        </div>
      </div>
      <HotkeyField hotkey={settings.hotkey} capture={p.hotkey} field={p.hotkeyField} />
      <label className="field check-row">
        <span>Запускать при входе в систему</span>
        <input
          type="checkbox"
          checked={settings.autostart}
          onChange={(e) => {
            const enabled = e.target.checked;
            void save(
              () => BackendApi.setAutostart(enabled),
              { autostart: enabled },
              enabled ? "Автозапуск включён" : "Автозапуск выключен",
            );
          }}
        />
      </label>
      <label className="field">
        <span>Скрывать панель через</span>
        <select
          className="text-input"
          value={String(settings.hideDelayMs)}
          onChange={(e) => saveAutoHide(Number(e.target.value), actions.latest()?.holdFocus ?? settings.holdFocus)}
        >
          {HideDelayOptions.map((o) => (
            <option key={o.value} value={String(o.value)}>
              {o.label}
            </option>
          ))}
        </select>
      </label>
      <label className="field check-row">
        <span>Не скрывать, пока не потерян фокус</span>
        <input
          type="checkbox"
          checked={settings.holdFocus}
          onChange={(e) => saveAutoHide(actions.latest()?.hideDelayMs ?? settings.hideDelayMs, e.target.checked)}
        />
      </label>
      <div className="field">
        <span>Зона реакции у кромки</span>
        <div className="range-row">
          <input
            type="range"
            min={10}
            max={100}
            step={5}
            value={settings.edgeZonePercent}
            aria-label="Зона реакции у кромки"
            onChange={(e) => {
              const percent = Number(e.target.value);
              void save(() => BackendApi.setEdgeZone(percent), { edgeZonePercent: percent }, "Зона реакции у кромки сохранена");
            }}
          />
          <span className="range-value">{settings.edgeZonePercent}%</span>
        </div>
      </div>
      <p className="settings-note">
        10 % — небольшая область вокруг центра боковой грани, 100 % — вся грань. Уменьшите значение, если панель мешает
        у верхнего или нижнего края экрана.
      </p>
      <p className="settings-note">
        Панель появляется у кромки того монитора, где находится курсор. Клик фокусирует её, автопоказ фокус не
        забирает.
      </p>
    </section>
  );
}

/** The hot-key field: a click starts recording, the next combination is stored. */
function HotkeyField({ hotkey, capture, field }: { hotkey: string; capture: HotkeyCapture; field: RefObject<HTMLButtonElement | null> }) {
  const onKey = (e: ReactKeyboardEvent<HTMLButtonElement>) => {
    if (!capture.isCapturing()) return;
    e.preventDefault();
    e.stopPropagation();
    const step = captureStep(e);
    if (step.kind === "cancel") capture.cancel();
    else if (step.kind === "error") capture.refuse(step.text);
    else if (step.kind === "save") capture.store(step.hotkey);
  };
  return (
    <div className="field">
      <span>Горячая клавиша</span>
      <button
        type="button"
        ref={field}
        className={`hotkey-capture${capture.capturing ? " recording" : ""}`}
        aria-label="Горячая клавиша"
        aria-pressed={capture.capturing}
        onClick={capture.toggle}
        onBlur={() => capture.isCapturing() && capture.cancel()}
        onKeyDown={onKey}
      >
        {capture.capturing ? (
          <span className="hotkey-placeholder">Нажмите сочетание клавиш…</span>
        ) : hotkey ? (
          <kbd>{hotkey}</kbd>
        ) : (
          <span className="hotkey-placeholder">Не задана</span>
        )}
      </button>
      {capture.error !== null ? (
        <p className="field-hint error">{capture.error}</p>
      ) : (
        <p className="field-hint">
          {capture.capturing
            ? "Esc — отмена. Нужен Ctrl, Alt, Shift или Win (либо F1–F24)."
            : "Нажмите на поле и введите новое сочетание."}
        </p>
      )}
      {!capture.capturing ? (
        <div className="hotkey-actions">
          {hotkey ? (
            <button type="button" className="link-button" onClick={() => capture.store("")}>
              Отключить комбинацию
            </button>
          ) : null}
          {hotkey !== kDefaultHotkey ? (
            <button type="button" className="link-button" onClick={() => capture.store(kDefaultHotkey)}>
              Сбросить на {kDefaultHotkey}
            </button>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}
