// The settings view of the side panel: catalog, appearance, time report, data and info tabs. Every
// change is saved at once through its own command; the local copy of the settings is patched with
// the values sent, never re-read, and handed to the panel so that it applies theme and font.
import {
  ArrowDown,
  ArrowLeft,
  ArrowUp,
  CircleHelp,
  Clock3,
  CloudOff,
  Copy,
  Database,
  Download,
  FolderOpen,
  History,
  Info,
  Keyboard,
  Palette,
  PanelRight,
  Plus,
  RotateCcw,
  Tag as TagIcon,
  Trash2,
  Type,
  Upload,
} from "lucide-react";
import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type CSSProperties,
  type KeyboardEvent as ReactKeyboardEvent,
  type ReactNode,
} from "react";
import { BackendApi } from "../api/backend";
import { errorText } from "../api/errorText";
import type {
  DeletedTask,
  FontSettings,
  Group,
  HealthReport,
  PanelEdge,
  Settings,
  Tag,
  ThemeName,
  TimeReportFormat,
  TimeReportRow,
} from "../api/types";
import { ConfirmDialog } from "../components/ConfirmDialog";
import { pickDistinctColor } from "../look/colors";
import { applyFont, bytesToBase64, cleanFontFamily, currentTextColor } from "../look/font";
import { applyTheme } from "../look/theme";
import { formatMinutes } from "../look/time";
import { Changelog, HelpSections, ShortcutList } from "../settings/content";
import {
  captureStep,
  currentFont,
  defaultPeriod,
  deletedMeta,
  familyChoices,
  fontArgs,
  fontCustomised,
  fontFileProblem,
  HideDelayOptions,
  kDefaultFontSize,
  kDefaultHotkey,
  kFontFileOption,
  movedGroupIds,
  renamedTo,
  reportMeta,
  reportPlanned,
  ScaleOptions,
  SettingsTabs,
  SyncIntervalOptions,
  ThemeOptions,
  toggledTag,
  type SettingsTabId,
} from "../settings/logic";
import "../settings/settings.css";

export interface SettingsScreenProps {
  groups: readonly Group[];
  tags: readonly Tag[];
  health: HealthReport | null;
  onBack: () => void;
  onChanged: () => Promise<unknown>;
  onSettingsChanged: (settings: Settings) => void;
  notify: (text: string) => void;
  reportError: (text: string) => void;
  onTheme: (theme: ThemeName) => void;
}

interface PendingConfirm {
  title: string;
  message: string;
  confirmLabel: string;
  action: () => Promise<unknown>;
}

interface CatalogCreateRowProps {
  color: string;
  name: string;
  colorLabel: string;
  placeholder: string;
  nameLabel: string;
  createLabel: string;
  onColor: (color: string) => void;
  onName: (name: string) => void;
  onCreate: () => void;
}

/** The creation row under a group or tag list: colour, name, and Enter or the button to create. */
function CatalogCreateRow(props: CatalogCreateRowProps) {
  return (
    <div className="inline-input">
      <input
        type="color"
        className="color-input"
        value={props.color}
        aria-label={props.colorLabel}
        title={props.colorLabel}
        onChange={(e) => props.onColor(e.target.value)}
      />
      <input
        className="text-input"
        value={props.name}
        placeholder={props.placeholder}
        aria-label={props.nameLabel}
        onChange={(e) => props.onName(e.target.value)}
        onKeyDown={(e) => e.key === "Enter" && props.onCreate()}
      />
      <button type="button" className="settings-button" aria-label={props.createLabel} onClick={props.onCreate}>
        <Plus size={14} />
      </button>
    </div>
  );
}

export function SettingsScreen(props: SettingsScreenProps) {
  const { groups, tags, health, onBack, onChanged, onSettingsChanged, notify, reportError, onTheme } = props;

  const [tab, setTab] = useState<SettingsTabId>("catalog");
  const [settings, setSettings] = useState<Settings | null>(null);
  // The copy as the latest answer left it: answers can arrive before the next render.
  const settingsRef = useRef<Settings | null>(null);
  const [hotkeyText, setHotkeyText] = useState("");
  const [capturing, setCapturing] = useState(false);
  const captureFlag = useRef(false);
  const [hotkeyError, setHotkeyError] = useState<string | null>(null);
  const [fontBusy, setFontBusy] = useState(false);
  const [newGroupName, setNewGroupName] = useState("");
  const [newTagName, setNewTagName] = useState("");
  const [newGroupColor, setNewGroupColor] = useState<string | null>(null);
  const [newTagColor, setNewTagColor] = useState<string | null>(null);
  const [confirm, setConfirm] = useState<PendingConfirm | null>(null);

  const [period, setPeriod] = useState(() => defaultPeriod());
  const [reportGroup, setReportGroup] = useState("all");
  const [reportTags, setReportTags] = useState<string[]>([]);
  const [reportRows, setReportRows] = useState<TimeReportRow[]>([]);
  const [deleted, setDeleted] = useState<DeletedTask[]>([]);

  const captureButton = useRef<HTMLButtonElement>(null);
  const fontInput = useRef<HTMLInputElement>(null);

  // ---- loading and leaving ----

  useEffect(() => {
    let live = true;
    BackendApi.settings().then(
      (s) => {
        if (!live) return;
        settingsRef.current = s;
        setSettings(s);
        setHotkeyText(s.hotkey);
        applyTheme(s.theme);
        applyFont(s);
      },
      (e) => live && reportError(errorText(e)),
    );
    return () => {
      live = false;
      // Leaving during a capture must give the global hot key back.
      if (captureFlag.current) {
        captureFlag.current = false;
        BackendApi.cancelHotkeyCapture().catch(() => {});
      }
    };
    // Loaded once per showing of the screen.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const confirmOpen = confirm !== null;
  useEffect(() => {
    BackendApi.panelPopup(confirmOpen).catch(() => {});
  }, [confirmOpen]);

  // The panel hides itself on Esc; while this screen's dialog is open, Esc only closes the dialog.
  useEffect(() => {
    if (!confirmOpen) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopPropagation();
      setConfirm(null);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [confirmOpen]);

  const reloadDeleted = useCallback(async () => {
    try {
      setDeleted(await BackendApi.deletedVoded());
    } catch (e) {
      reportError(errorText(e));
    }
  }, [reportError]);

  useEffect(() => {
    if (tab === "data") void reloadDeleted();
  }, [tab, reloadDeleted]);

  // ---- the save convention ----

  const patchSettings = (patch: Partial<Settings>) => {
    const current = settingsRef.current;
    if (!current) return;
    const merged = { ...current, ...patch };
    settingsRef.current = merged;
    setSettings(merged);
    onSettingsChanged(merged);
  };

  const save = async (run: () => Promise<unknown>, patch: Partial<Settings>, success?: string) => {
    try {
      await run();
    } catch (e) {
      reportError(errorText(e));
      return false;
    }
    patchSettings(patch);
    if (success) notify(success);
    return true;
  };

  const catalog = async (run: () => Promise<unknown>, success?: string) => {
    try {
      await run();
      await onChanged();
      if (success) notify(success);
      return true;
    } catch (e) {
      reportError(errorText(e));
      return false;
    }
  };

  const saveFont = async (change: Partial<FontSettings>, success: string) => {
    const font = fontArgs(settingsRef.current, change);
    try {
      await BackendApi.setFont(font);
    } catch (e) {
      reportError(errorText(e));
      return;
    }
    applyFont(font);
    patchSettings(font);
    notify(success);
  };

  const chooseTheme = async (theme: ThemeName) => {
    if (await save(() => BackendApi.setTheme(theme), { theme }, "Тема сохранена")) {
      applyTheme(theme);
      onTheme(theme);
    }
  };

  // ---- hot key ----

  const saveHotkey = async (text: string) => {
    try {
      await BackendApi.setHotkey(text);
    } catch (e) {
      captureFlag.current = false;
      setCapturing(false);
      setHotkeyError(errorText(e));
      return;
    }
    captureFlag.current = false;
    setCapturing(false);
    setHotkeyText(text);
    setHotkeyError(null);
    patchSettings({ hotkey: text });
    notify(text === "" ? "Горячая клавиша отключена" : "Горячая клавиша сохранена");
  };

  const cancelCapture = () => {
    captureFlag.current = false;
    setCapturing(false);
    setHotkeyError(null);
    BackendApi.cancelHotkeyCapture().catch((e) => reportError(errorText(e)));
  };

  const beginCapture = async () => {
    setHotkeyError(null);
    try {
      await BackendApi.beginHotkeyCapture();
    } catch (e) {
      reportError(errorText(e));
      return;
    }
    captureFlag.current = true;
    setCapturing(true);
    captureButton.current?.focus();
  };

  const onCaptureKey = (e: ReactKeyboardEvent<HTMLButtonElement>) => {
    if (!captureFlag.current) return;
    e.preventDefault();
    e.stopPropagation();
    const step = captureStep(e);
    switch (step.kind) {
      case "cancel":
        cancelCapture();
        break;
      case "wait":
        break;
      case "error":
        setHotkeyError(step.text);
        break;
      case "save":
        void saveHotkey(step.hotkey);
        break;
    }
  };

  // ---- font file ----

  const uploadFont = async (file: File | undefined) => {
    if (!file || !settingsRef.current) return;
    const problem = fontFileProblem(file.name, file.size);
    if (problem) {
      reportError(problem);
      return;
    }
    setFontBusy(true);
    try {
      const bytes = new Uint8Array(await file.arrayBuffer());
      const font = await BackendApi.setFontFile(file.name, bytesToBase64(bytes));
      applyFont(font);
      patchSettings({
        fontFamily: font.fontFamily,
        fontColor: font.fontColor,
        fontSize: font.fontSize,
        fontFile: font.fontFile,
      });
      notify(`Шрифт из файла применён: ${font.fontFile}`);
    } catch (e) {
      reportError(errorText(e));
    } finally {
      setFontBusy(false);
    }
  };

  // ---- confirmations ----

  const runConfirmed = async () => {
    const pending = confirm;
    setConfirm(null);
    if (!pending) return;
    await catalog(pending.action);
    await reloadDeleted();
  };

  // ---- report ----

  const reportFilter = () => ({ from: period.from, to: period.to, groupId: reportGroup, tagIds: reportTags });

  const buildReport = async () => {
    try {
      setReportRows(await BackendApi.timeReport(reportFilter()));
    } catch (e) {
      reportError(errorText(e));
    }
  };

  const exportReport = async (format: TimeReportFormat) => {
    try {
      const path = await BackendApi.timeReportExport({ ...reportFilter(), format });
      notify(`Отчёт: ${path}`);
    } catch (e) {
      reportError(errorText(e));
    }
  };

  // ---- data ----

  const run = async (action: () => Promise<unknown>, success?: (answer: unknown) => string) => {
    try {
      const answer = await action();
      if (success) notify(success(answer));
    } catch (e) {
      reportError(errorText(e));
    }
  };

  const copyList = (withDue: boolean) =>
    run(async () => {
      const text = await BackendApi.exportVoded(withDue, false);
      await BackendApi.writeClipboard(text);
    }, () => "Список скопирован в буфер");

  const restore = async (id: string) => {
    try {
      await BackendApi.restoreDeleted(id);
    } catch (e) {
      reportError(errorText(e));
      return;
    }
    await reloadDeleted();
    await onChanged();
    notify("Задача восстановлена");
  };

  // ---- drawing ----

  const font = currentFont(settings);
  const customised = fontCustomised(font);
  const proposedColor = pickDistinctColor([...groups.map((g) => g.color), ...tags.map((t) => t.color)]);
  const versionText = health?.version ?? "…";
  const schemaText = health ? String(health.schemaVersion) : "…";

  const createGroup = async () => {
    const name = newGroupName.trim();
    if (!name) return;
    const color = newGroupColor ?? proposedColor;
    if (await catalog(() => BackendApi.createGroup(name, color), "Группа создана")) {
      setNewGroupName("");
      setNewGroupColor(null);
    }
  };

  const createTag = async () => {
    const name = newTagName.trim();
    if (!name) return;
    const color = newTagColor ?? proposedColor;
    if (await catalog(() => BackendApi.createTag(name, color), "Тег создан")) {
      setNewTagName("");
      setNewTagColor(null);
    }
  };

  const catalogTab = (
    <>
      <section className="settings-section">
        <h3>Группы</h3>
        <p className="settings-note">Порядок влияет на список в фильтре.</p>
        <div className="settings-list">
          {groups.length === 0 ? <p className="settings-note">Групп пока нет.</p> : null}
          {groups.map((g, i) => (
            <div className="settings-row" key={g.id} data-testid="group-row">
              <input
                type="color"
                className="color-input"
                value={g.color}
                aria-label={`Цвет группы ${g.name}`}
                onChange={(e) => void catalog(() => BackendApi.setGroupColor(g.id, e.target.value))}
              />
              <input
                key={`${g.id}\u0000${g.name}`}
                className="text-input"
                defaultValue={g.name}
                aria-label="Название группы"
                onKeyDown={(e) => e.key === "Enter" && e.currentTarget.blur()}
                onBlur={(e) => {
                  const name = renamedTo(e.currentTarget.value, g.name);
                  if (name !== null) void catalog(() => BackendApi.renameGroup(g.id, name), "Группа переименована");
                }}
              />
              <button
                type="button"
                className="icon-button"
                title="Выше"
                aria-label="Выше"
                disabled={i === 0}
                onClick={() => {
                  const ids = movedGroupIds(groups, i, -1);
                  if (ids) void catalog(() => BackendApi.reorderGroups(ids));
                }}
              >
                <ArrowUp size={13} />
              </button>
              <button
                type="button"
                className="icon-button"
                title="Ниже"
                aria-label="Ниже"
                disabled={i === groups.length - 1}
                onClick={() => {
                  const ids = movedGroupIds(groups, i, 1);
                  if (ids) void catalog(() => BackendApi.reorderGroups(ids));
                }}
              >
                <ArrowDown size={13} />
              </button>
              <button
                type="button"
                className="icon-button danger"
                title="Удалить"
                aria-label="Удалить"
                onClick={() =>
                  setConfirm({
                    title: "Удалить группу?",
                    message: `Группа «${g.name}» будет удалена, задачи перейдут в «Без группы».`,
                    confirmLabel: "Удалить",
                    action: () => BackendApi.deleteGroup(g.id),
                  })
                }
              >
                <Trash2 size={13} />
              </button>
            </div>
          ))}
        </div>
        <CatalogCreateRow
          color={newGroupColor ?? proposedColor}
          name={newGroupName}
          colorLabel="Цвет новой группы"
          placeholder="Новая группа…"
          nameLabel="Новая группа"
          createLabel="Создать группу"
          onColor={setNewGroupColor}
          onName={setNewGroupName}
          onCreate={() => void createGroup()}
        />
      </section>
      <section className="settings-section">
        <h3>
          <TagIcon size={15} />
          Теги
        </h3>
        <p className="settings-note">Названия уникальны без учёта регистра.</p>
        <div className="settings-list">
          {tags.length === 0 ? <p className="settings-note">Тегов пока нет.</p> : null}
          {tags.map((t) => (
            <div className="settings-row" key={t.id} data-testid="tag-row">
              <input
                type="color"
                className="color-input"
                value={t.color}
                aria-label={`Цвет тега ${t.name}`}
                onChange={(e) => void catalog(() => BackendApi.setTagColor(t.id, e.target.value))}
              />
              <input
                key={`${t.id}\u0000${t.name}`}
                className="text-input"
                defaultValue={t.name}
                aria-label="Название тега"
                onKeyDown={(e) => e.key === "Enter" && e.currentTarget.blur()}
                onBlur={(e) => {
                  const name = renamedTo(e.currentTarget.value, t.name);
                  if (name !== null) void catalog(() => BackendApi.renameTag(t.id, name), "Тег переименован");
                }}
              />
              <button
                type="button"
                className="icon-button danger"
                title="Удалить"
                aria-label="Удалить"
                onClick={() =>
                  setConfirm({
                    title: "Удалить тег?",
                    message: `Тег «${t.name}» исчезнет из всех задач.`,
                    confirmLabel: "Удалить",
                    action: () => BackendApi.deleteTag(t.id),
                  })
                }
              >
                <Trash2 size={13} />
              </button>
            </div>
          ))}
        </div>
        <CatalogCreateRow
          color={newTagColor ?? proposedColor}
          name={newTagName}
          colorLabel="Цвет нового тега"
          placeholder="Новый тег…"
          nameLabel="Новый тег"
          createLabel="Создать тег"
          onColor={setNewTagColor}
          onName={setNewTagName}
          onCreate={() => void createTag()}
        />
      </section>
    </>
  );

  const hotkeyField = (
    <div className="field">
      <span>Горячая клавиша</span>
      <button
        type="button"
        ref={captureButton}
        className={`hotkey-capture${capturing ? " recording" : ""}`}
        aria-label="Горячая клавиша"
        aria-pressed={capturing}
        onClick={() => (captureFlag.current ? cancelCapture() : void beginCapture())}
        onBlur={() => captureFlag.current && cancelCapture()}
        onKeyDown={onCaptureKey}
      >
        {capturing ? (
          <span className="hotkey-placeholder">Нажмите сочетание клавиш…</span>
        ) : hotkeyText ? (
          <kbd>{hotkeyText}</kbd>
        ) : (
          <span className="hotkey-placeholder">Не задана</span>
        )}
      </button>
      {hotkeyError !== null ? (
        <p className="field-hint error">{hotkeyError}</p>
      ) : (
        <p className="field-hint">
          {capturing
            ? "Esc — отмена. Нужен Ctrl, Alt, Shift или Win (либо F1–F24)."
            : "Нажмите на поле и введите новое сочетание."}
        </p>
      )}
      {!capturing ? (
        <div className="hotkey-actions">
          {hotkeyText ? (
            <button type="button" className="link-button" onClick={() => void saveHotkey("")}>
              Отключить комбинацию
            </button>
          ) : null}
          {hotkeyText !== kDefaultHotkey ? (
            <button type="button" className="link-button" onClick={() => void saveHotkey(kDefaultHotkey)}>
              Сбросить на {kDefaultHotkey}
            </button>
          ) : null}
        </div>
      ) : null}
    </div>
  );

  const appearanceTab = settings ? (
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
              disabled={fontBusy || !settings}
              onClick={() => fontInput.current?.click()}
            >
              <Upload size={13} />
              {fontBusy ? "Загрузка…" : "Выбрать файл…"}
            </button>
            {font.fontFile ? (
              <button
                type="button"
                className="link-button"
                disabled={fontBusy}
                onClick={() => void saveFont({ fontFile: "" }, "Шрифт из файла убран")}
              >
                Убрать
              </button>
            ) : null}
            <input
              ref={fontInput}
              type="file"
              hidden
              accept=".ttf,.otf,.woff,.woff2,font/ttf,font/otf,font/woff,font/woff2"
              onChange={(e) => {
                const file = e.target.files?.[0];
                // Cleared at once, so that choosing the same file again is handled again.
                e.target.value = "";
                void uploadFont(file);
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
              <button
                type="button"
                className="link-button"
                onClick={() => void saveFont({ fontColor: "" }, "Цвет текста сброшен")}
              >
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
            disabled={!customised}
            onClick={() =>
              void saveFont(
                { fontFamily: "", fontColor: "", fontFile: "", fontSize: kDefaultFontSize },
                "Шрифт сброшен по умолчанию",
              )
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

      <section className="settings-section">
        <h3>
          <PanelRight size={15} />
          Панель
        </h3>
        <div className="field">
          <span>Край экрана</span>
          <div className="segmented" role="group" aria-label="Край экрана">
            {(
              [
                ["left", "Слева"],
                ["right", "Справа"],
              ] as [PanelEdge, string][]
            ).map(([edge, label]) => (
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
        {hotkeyField}
        <label className="field check-row">
          <span>Запускать вместе с Windows</span>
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
            onChange={(e) => {
              const delayMs = Number(e.target.value);
              const holdFocus = settingsRef.current?.holdFocus ?? settings.holdFocus;
              void save(
                () => BackendApi.setAutoHide(delayMs, holdFocus),
                { hideDelayMs: delayMs, holdFocus },
                "Автоскрытие сохранено",
              );
            }}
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
            onChange={(e) => {
              const holdFocus = e.target.checked;
              const delayMs = settingsRef.current?.hideDelayMs ?? settings.hideDelayMs;
              void save(
                () => BackendApi.setAutoHide(delayMs, holdFocus),
                { hideDelayMs: delayMs, holdFocus },
                "Автоскрытие сохранено",
              );
            }}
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
                void save(
                  () => BackendApi.setEdgeZone(percent),
                  { edgeZonePercent: percent },
                  "Зона реакции у кромки сохранена",
                );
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
    </>
  ) : null;

  const timeTab = (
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
            value={period.from}
            onChange={(e) => {
              const from = e.target.value;
              setPeriod((p) => ({ ...p, from }));
            }}
          />
        </label>
        <label className="field">
          <span>По</span>
          <input
            type="date"
            className="text-input"
            value={period.to}
            onChange={(e) => {
              const to = e.target.value;
              setPeriod((p) => ({ ...p, to }));
            }}
          />
        </label>
      </div>
      <div className="report-filters">
        <select
          className="text-input"
          aria-label="Группа отчёта"
          value={reportGroup}
          onChange={(e) => setReportGroup(e.target.value)}
        >
          <option value="all">Все группы</option>
          <option value="none">Без группы</option>
          {groups.map((g) => (
            <option key={g.id} value={g.id}>
              {g.name}
            </option>
          ))}
        </select>
        <button type="button" className="settings-button" onClick={() => void buildReport()}>
          Построить
        </button>
      </div>
      <div className="report-tags">
        {tags.map((t) => (
          <button
            type="button"
            key={t.id}
            className={`tag-chip${reportTags.includes(t.id) ? " active" : ""}`}
            style={{ "--tag": t.color } as CSSProperties}
            onClick={() => setReportTags((chosen) => toggledTag(chosen, t.id))}
          >
            {t.name}
          </button>
        ))}
      </div>
      <div className="settings-actions">
        <button type="button" className="settings-button" onClick={() => void exportReport("csv")}>
          <Download size={14} />
          CSV
        </button>
        <button type="button" className="settings-button" onClick={() => void exportReport("excel")}>
          <Download size={14} />
          Excel
        </button>
      </div>
      <div className="report-list" data-testid="report-list">
        {reportRows.length === 0 ? <p className="settings-note">Нет записей за выбранный период.</p> : null}
        {reportRows.map((row) => {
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

  const dataTab = (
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
          {deleted.length === 0 ? <p className="settings-note">Удалённых задач нет.</p> : null}
          {deleted.map((task) => (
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
                  setConfirm({
                    title: "Удалить навсегда?",
                    message: `Задача «${task.title}» и её комментарии, история и время будут удалены без возможности восстановления.`,
                    confirmLabel: "Удалить навсегда",
                    action: async () => {
                      await BackendApi.purgeDeleted(task.id);
                      await reloadDeleted();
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
      {settings ? (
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
              <button type="button" className="settings-button" onClick={() => void run(() => BackendApi.openDataSubdir("logs"))}>
                Логи
              </button>
              <button
                type="button"
                className="settings-button"
                onClick={() => void run(() => BackendApi.openDataSubdir("backups"))}
              >
                Копии
              </button>
              <button
                type="button"
                className="settings-button"
                onClick={() => void run(() => BackendApi.openDataSubdir("exports"))}
              >
                Экспорт
              </button>
            </div>
          </div>
          <div className="field">
            <span>Экспорт списка</span>
            <p className="settings-note">Только названия активных задач, без содержимого.</p>
            <div className="settings-actions">
              <button type="button" className="settings-button" onClick={() => void copyList(true)}>
                <Copy size={14} />
                Со сроками
              </button>
              <button type="button" className="settings-button" onClick={() => void copyList(false)}>
                <Copy size={14} />
                Без сроков
              </button>
              <button
                type="button"
                className="settings-button"
                onClick={() => void run(() => BackendApi.exportVoded(true, true), (path) => `Файл: ${path}`)}
              >
                <Download size={14} />В файл со сроками
              </button>
              <button
                type="button"
                className="settings-button"
                onClick={() => void run(() => BackendApi.exportVoded(false, true), (path) => `Файл: ${path}`)}
              >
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

  const infoTab = (
    <>
      <details className="settings-spoiler">
        <summary>
          <CircleHelp size={15} />
          Справка
        </summary>
        <div className="spoiler-body">
          <p className="settings-note">
            Portable-трекер задач для Windows: выезжающая панель у края экрана, карточка задачи, учёт времени и личная
            синхронизация. Версия {versionText}, схема БД v{schemaText}. Данные лежат рядом с EXE, в папке
            BrenvoVodedData. Телеметрии нет.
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
            Portable-сборка. Данные лежат рядом с EXE, телеметрии нет. Лицензии: WebKitGTK (LGPL-2.1), React (MIT), TipTap
            (MIT), lucide (ISC).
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

  const body: Record<SettingsTabId, ReactNode> = {
    catalog: catalogTab,
    appearance: appearanceTab,
    time: timeTab,
    data: dataTab,
    info: infoTab,
  };

  return (
    <div className="settings-screen" data-testid="settings-screen">
      <div className="settings-head">
        <button type="button" className="settings-back" onClick={onBack}>
          <ArrowLeft size={15} />
          Назад
        </button>
        <span className="settings-title">Настройки</span>
      </div>
      <nav className="settings-nav" aria-label="Разделы настроек">
        {SettingsTabs.map((t) => (
          <button
            type="button"
            key={t.id}
            className={tab === t.id ? "active" : ""}
            data-tab={t.id}
            onClick={() => setTab(t.id)}
          >
            {t.label}
          </button>
        ))}
      </nav>
      <div className="settings-body">
        {settings === null ? <p className="settings-note">Загрузка…</p> : null}
        {body[tab]}
      </div>
      <ConfirmDialog
        open={confirm !== null}
        title={confirm?.title ?? ""}
        message={confirm?.message}
        confirmLabel={confirm?.confirmLabel}
        danger
        onConfirm={() => void runConfirmed()}
        onCancel={() => setConfirm(null)}
      />
    </div>
  );
}
