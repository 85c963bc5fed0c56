// The settings screen's state and the conventions its tabs act by. The screen calls every hook
// here, so a tab's state lives as long as the screen, not as long as the tab is shown.
import { useCallback, useEffect, useReducer, useRef, useState } from "react";
import { BackendApi } from "../api/backend";
import { errorText } from "../api/errorText";
import type { DeletedTask, FontSettings, Settings } from "../api/types";
import { applyFont, bytesToBase64 } from "../look/font";
import { applyTheme } from "../look/theme";
import { fontArgs, fontFileProblem } from "./logic";
import { hotkeyReducer, kHotkeyIdle, type HotkeyState } from "./state";

/** A confirmation the screen's dialog asks for before `action` runs. */
export interface PendingConfirm {
  title: string;
  message: string;
  confirmLabel: string;
  action: () => Promise<unknown>;
}

export interface SettingsActions {
  /** The settings as stored, or null until they have arrived. */
  settings: Settings | null;
  /** The copy as the latest answer left it: answers can arrive before the next render. */
  latest: () => Settings | null;
  /**
   * Runs one settings command; once it has gone through, the local copy is patched with the values
   * sent (never re-read), handed to the panel, and `success` is shown. Answers whether it went through.
   */
  save: (run: () => Promise<unknown>, patch: Partial<Settings>, success?: string) => Promise<boolean>;
  /** Stores a font change (all four values travel together) and applies it to the page. */
  saveFont: (change: Partial<FontSettings>, success: string) => Promise<void>;
  /** Runs a change of groups or tags and the panel's reload; answers whether it went through. */
  catalog: (run: () => Promise<unknown>, success?: string) => Promise<boolean>;
  /** Runs an action; `success` makes the note from its answer. */
  run: (action: () => Promise<unknown>, success?: (answer: unknown) => string) => Promise<void>;
  patch: (patch: Partial<Settings>) => void;
  notify: (text: string) => void;
  reportError: (text: string) => void;
  ask: (confirm: PendingConfirm) => void;
}

interface Host {
  onChanged: () => Promise<unknown>;
  onSettingsChanged: (settings: Settings) => void;
  notify: (text: string) => void;
  reportError: (text: string) => void;
}

/** Reads the settings once per showing of the screen and applies their theme and font. */
export function useSettingsActions(host: Host, ask: (confirm: PendingConfirm) => void): SettingsActions {
  const { onChanged, onSettingsChanged, notify, reportError } = host;
  const [settings, setSettings] = useState<Settings | null>(null);
  const settingsRef = useRef<Settings | null>(null);

  useEffect(() => {
    let live = true;
    BackendApi.settings().then(
      (s) => {
        if (!live) return;
        settingsRef.current = s;
        setSettings(s);
        applyTheme(s.theme);
        applyFont(s);
      },
      (e) => live && reportError(errorText(e)),
    );
    return () => {
      live = false;
    };
    // Loaded once per showing of the screen.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const patch = (change: Partial<Settings>) => {
    const current = settingsRef.current;
    if (!current) return;
    const merged = { ...current, ...change };
    settingsRef.current = merged;
    setSettings(merged);
    onSettingsChanged(merged);
  };

  const save = async (run: () => Promise<unknown>, change: Partial<Settings>, success?: string) => {
    try {
      await run();
    } catch (e) {
      reportError(errorText(e));
      return false;
    }
    patch(change);
    if (success) notify(success);
    return true;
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
    patch(font);
    notify(success);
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

  const run = async (action: () => Promise<unknown>, success?: (answer: unknown) => string) => {
    try {
      const answer = await action();
      if (success) notify(success(answer));
    } catch (e) {
      reportError(errorText(e));
    }
  };

  return { settings, latest: () => settingsRef.current, save, saveFont, catalog, run, patch, notify, reportError, ask };
}

export interface HotkeyCapture extends HotkeyState {
  /** A click on the field: starts a capture, or ends the one under way. */
  toggle: () => void;
  cancel: () => void;
  /** Stores a combination ("" switches the hot key off). */
  store: (hotkey: string) => void;
  refuse: (text: string) => void;
  /** Read at each key press, which can come before the render that a dispatch starts. */
  isCapturing: () => boolean;
}

/**
 * The hot-key field's capture: the native side gives the global hot key up while the field
 * records, so every way out (a key, a click, leaving the screen) hands it back.
 */
export function useHotkeyCapture(actions: SettingsActions, focusField: () => void): HotkeyCapture {
  const [state, dispatch] = useReducer(hotkeyReducer, kHotkeyIdle);
  const capturing = useRef(false);
  const { reportError } = actions;

  const finish = () => {
    capturing.current = false;
    dispatch({ type: "end" });
  };

  useEffect(
    () => () => {
      // Leaving during a capture must give the global hot key back.
      if (!capturing.current) return;
      capturing.current = false;
      BackendApi.cancelHotkeyCapture().catch(() => {});
    },
    [],
  );

  const cancel = () => {
    finish();
    BackendApi.cancelHotkeyCapture().catch((e) => reportError(errorText(e)));
  };

  const begin = async () => {
    dispatch({ type: "end" });
    try {
      await BackendApi.beginHotkeyCapture();
    } catch (e) {
      reportError(errorText(e));
      return;
    }
    capturing.current = true;
    dispatch({ type: "begin" });
    focusField();
  };

  const store = async (hotkey: string) => {
    try {
      await BackendApi.setHotkey(hotkey);
    } catch (e) {
      capturing.current = false;
      dispatch({ type: "failed", text: errorText(e) });
      return;
    }
    finish();
    actions.patch({ hotkey });
    actions.notify(hotkey === "" ? "Горячая клавиша отключена" : "Горячая клавиша сохранена");
  };

  return {
    ...state,
    toggle: () => (capturing.current ? cancel() : void begin()),
    cancel,
    store: (hotkey) => void store(hotkey),
    refuse: (text) => dispatch({ type: "refused", text }),
    isCapturing: () => capturing.current,
  };
}

/** The font file upload: checked here, stored by the native side, applied once it answers. */
export function useFontUpload(actions: SettingsActions) {
  const [busy, setBusy] = useState(false);
  const upload = async (file: File | undefined) => {
    if (!file || !actions.latest()) return;
    const problem = fontFileProblem(file.name, file.size);
    if (problem) {
      actions.reportError(problem);
      return;
    }
    setBusy(true);
    try {
      const bytes = new Uint8Array(await file.arrayBuffer());
      const font = await BackendApi.setFontFile(file.name, bytesToBase64(bytes));
      applyFont(font);
      actions.patch({
        fontFamily: font.fontFamily,
        fontColor: font.fontColor,
        fontSize: font.fontSize,
        fontFile: font.fontFile,
      });
      actions.notify(`Шрифт из файла применён: ${font.fontFile}`);
    } catch (e) {
      actions.reportError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  return { busy, upload };
}

/** The deleted tasks that the data tab lists, read whenever that tab is shown. */
export function useTrash(shown: boolean, reportError: (text: string) => void) {
  const [deleted, setDeleted] = useState<DeletedTask[]>([]);
  const reload = useCallback(async () => {
    try {
      setDeleted(await BackendApi.deletedVoded());
    } catch (e) {
      reportError(errorText(e));
    }
  }, [reportError]);
  useEffect(() => {
    if (shown) void reload();
  }, [shown, reload]);
  return { deleted, reload };
}
