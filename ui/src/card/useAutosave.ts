// The card's title and content as typed and as stored, and their saving: by hand (Ctrl+S, the
// "Записать" button, before every other change and on closing) or, with autosave on, a moment after
// typing stops. The save state says whether anything is on its way.
import { useCallback, useEffect, useMemo, useRef, useState, type MutableRefObject } from "react";
import { BackendApi } from "../api/backend";
import type { Task } from "../api/types";
import { restoreMediaSrc } from "../editor/mediaUrls";
import { titleChanged, type SaveState } from "./cardLogic";

const kAutosaveDelayMs = 400;

/** A value kept both as state (for rendering) and in a ref (for the async flows that read it). */
export function useLive<T>(initial: T): [T, (v: T) => void, { current: T }] {
  const [value, setValue] = useState(initial);
  const ref = useRef(initial);
  const set = useCallback((v: T) => {
    ref.current = v;
    setValue(v);
  }, []);
  return [value, set, ref];
}

export interface AutosaveDeps {
  taskId: string;
  alive: MutableRefObject<boolean>;
  taskRef: { current: Task | null };
  setTask: (task: Task | null) => void;
  /** Tells the other windows that the task changed. */
  announce: () => Promise<unknown>;
  showError: (e: unknown) => void;
  clearError: () => void;
  /** null until the settings have answered. */
  autosaveRef: { current: boolean | null };
  /** The task has arrived (the title's wait starts only then). */
  hasTask: boolean;
  /** The first load is over (the content's wait starts only then). */
  loaded: boolean;
}

export function useAutosave(d: AutosaveDeps) {
  const { taskId, alive, taskRef, setTask, announce, showError, clearError, autosaveRef } = d;
  const [titleText, setTitleText, titleRef] = useLive("");
  const [contentHtml, setContentHtml, contentRef] = useLive("");
  const [, setContentText, contentTextRef] = useLive("");
  const [savedTitle, setSavedTitle, savedTitleRef] = useLive("");
  const [savedContent, setSavedContent, savedContentRef] = useLive("");
  const [saveState, setSaveState, saveStateRef] = useLive<SaveState>("saved");
  const titleTimer = useRef<number | null>(null);
  const contentTimer = useRef<number | null>(null);
  const runningSaves = useRef(0);

  useEffect(
    () => () => {
      if (titleTimer.current !== null) window.clearTimeout(titleTimer.current);
      if (contentTimer.current !== null) window.clearTimeout(contentTimer.current);
    },
    [],
  );

  // "saving" lasts while a save runs or waits.
  const settleSaving = useCallback(() => {
    if (
      saveStateRef.current === "saving" &&
      runningSaves.current === 0 &&
      titleTimer.current === null &&
      contentTimer.current === null
    ) {
      setSaveState("saved");
    }
  }, [saveStateRef, setSaveState]);

  // One save of the title or the content: `changed` answers the stored form when there is
  // something to store, `store` sends it, `stored` keeps it as the saved value.
  const runSave = useCallback(
    async (changed: () => string | null, store: (value: string) => Promise<unknown>, stored: (value: string) => void) => {
      const value = changed();
      if (value === null) {
        settleSaving();
        return true;
      }
      setSaveState("saving");
      runningSaves.current += 1;
      try {
        await store(value);
        if (!alive.current) return true;
        stored(value);
        setSaveState("saved");
        clearError();
        await announce();
        return true;
      } catch (e) {
        setSaveState("error");
        showError(e);
        return false;
      } finally {
        runningSaves.current -= 1;
      }
    },
    [alive, settleSaving, setSaveState, clearError, announce, showError],
  );

  const saveTitle = useCallback(
    () =>
      runSave(
        () => {
          const text = titleRef.current.trim();
          return text === "" || text === savedTitleRef.current ? null : text;
        },
        (text) => BackendApi.rename(taskId, text),
        (text) => {
          setSavedTitle(text);
          if (taskRef.current) setTask({ ...taskRef.current, title: text });
        },
      ),
    [runSave, taskId, titleRef, savedTitleRef, setSavedTitle, taskRef, setTask],
  );

  const saveContent = useCallback(
    () =>
      runSave(
        () => {
          const stored = restoreMediaSrc(contentRef.current);
          return stored === savedContentRef.current ? null : stored;
        },
        (stored) => BackendApi.updateContent(taskId, stored, contentTextRef.current),
        setSavedContent,
      ),
    [runSave, taskId, contentRef, contentTextRef, savedContentRef, setSavedContent],
  );

  const saveEdits = useCallback(async () => (await saveTitle()) && (await saveContent()), [saveTitle, saveContent]);

  // Autosave: a change of the title or the content starts (or restarts) its wait; a change that
  // undoes the edit cancels it.
  const scheduleSave = useCallback(
    (timer: { current: number | null }, changed: boolean, save: () => Promise<boolean>) => {
      if (timer.current !== null) window.clearTimeout(timer.current);
      timer.current = null;
      if (changed) {
        setSaveState("saving");
        timer.current = window.setTimeout(() => {
          timer.current = null;
          void save();
        }, kAutosaveDelayMs);
      } else {
        settleSaving();
      }
    },
    [setSaveState, settleSaving],
  );

  useEffect(() => {
    if (autosaveRef.current !== true || !d.hasTask) return;
    scheduleSave(titleTimer, titleChanged(titleText, savedTitleRef.current), saveTitle);
    // Only a change of the typed title starts this; saves and reloads are read through refs.
  }, [titleText]);

  useEffect(() => {
    if (autosaveRef.current !== true || !d.loaded) return;
    scheduleSave(contentTimer, restoreMediaSrc(contentHtml) !== savedContentRef.current, saveContent);
  }, [contentHtml]);

  // The comparison is made on the web view's serialisation of the stored form.
  const storedNow = useMemo(() => restoreMediaSrc(contentHtml), [contentHtml]);
  const dirty = titleChanged(titleText, savedTitle) || storedNow !== savedContent;

  return {
    titleText,
    setTitleText,
    titleRef,
    contentHtml,
    setContentHtml,
    setContentText,
    setSavedTitle,
    savedTitleRef,
    setSavedContent,
    saveState,
    setSaveState,
    dirty,
    saveTitle,
    saveEdits,
  };
}
