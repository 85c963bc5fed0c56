// The panel page's state that outlives any one component: the settings with the stored list
// context, the task list with every trigger of its reload, the toast, the search delay and the
// timers that end with the page.
import { useCallback, useEffect, useReducer, useRef, useState, useSyncExternalStore, type Dispatch } from "react";
import { BackendApi, DirectCalls } from "../api/backend";
import type { Group, HealthReport, Settings, Tag, Task, TaskCounters } from "../api/types";
import { applyFont } from "../look/font";
import { applyTheme } from "../look/theme";
import { fetchList, msUntilNextMidnight, readGroupFilter, storedModes, type ListData } from "./helpers";
import type { Toast } from "./PanelParts";
import { contextReducer, kDefaultContext, type ContextAction, type ListContext, type SearchAction } from "./state";

const kToastMs = 6000;
const kSearchDelayMs = 200;
const kReloadEveryMs = 60_000;

export interface PanelSettings {
  settings: Settings | null;
  setSettings: Dispatch<(s: Settings | null) => Settings | null>;
  /** Takes settings as the screen stored them, and applies their theme and font. */
  applySettings: (s: Settings) => void;
  health: HealthReport | null;
  context: ListContext;
  setContext: Dispatch<ContextAction>;
}

/**
 * The settings, read once per page load, and the list context they hold. The context is sent back
 * on every change, but nothing is sent before the stored one has arrived, so the defaults never
 * overwrite it.
 */
export function usePanelSettings(showError: (e: unknown) => void): PanelSettings {
  const [settings, setSettings] = useState<Settings | null>(null);
  const [health, setHealth] = useState<HealthReport | null>(null);
  const [context, setContext] = useReducer(contextReducer, kDefaultContext);

  const applySettings = useCallback((s: Settings) => {
    setSettings(s);
    applyTheme(s.theme);
    applyFont(s);
  }, []);

  useEffect(() => {
    let live = true;
    BackendApi.settings().then(
      (s) => {
        if (!live) return;
        applySettings(s);
        setContext({ type: "stored", groupFilter: readGroupFilter(s.lastGroupFilter), modes: storedModes(s.modes, s.mode) });
      },
      (e) => live && showError(e),
    );
    DirectCalls.health().then(
      (h) => live && setHealth(h),
      (e) => console.error(e),
    );
    return () => {
      live = false;
    };
  }, [applySettings, showError]);

  const contextKey = JSON.stringify([context.groupFilter, context.modes]);
  useEffect(() => {
    if (!context.arrived) return;
    const [filter, modes] = JSON.parse(contextKey) as [string[], string[]];
    BackendApi.setContext(filter, modes).catch(showError);
  }, [context.arrived, contextKey, showError]);

  return { settings, setSettings, applySettings, health, context, setContext };
}

export interface ListQuery {
  modes: ListContext["modes"];
  groupFilter: string[];
  search: string;
  tagIds: string[];
}

export interface TaskListState {
  groups: Group[];
  setGroups: Dispatch<(gs: Group[]) => Group[]>;
  tags: Tag[];
  counters: TaskCounters;
  tasks: Task[];
  setTasks: Dispatch<(ts: Task[]) => Task[]>;
  /** Whether a reload has landed yet. */
  loaded: boolean;
  /**
   * How many reloads have landed; the page shows it for the tests, the pop-up reads it. It is no
   * state of the panel: a reload that changed nothing renders nothing but its readers.
   */
  reloads: ReloadCounter;
  /** Reloads with the query in force now: for a change of the query (the reload's identity changes with it). */
  reloadList: () => Promise<Task[] | undefined>;
  /** Reloads with the query in force when it runs: for timers and event handlers (a stable identity). */
  reload: () => Promise<Task[] | undefined>;
}

/**
 * The task list and what it is shown with (groups, tags, counters). Only the latest reload lands:
 * an answer that a newer reload has overtaken is dropped. The list also reloads every minute, when
 * the window gets the focus, and just past midnight, which moves every "today" label.
 */
export function useTaskList(query: ListQuery, onError: (e: unknown) => void, onLoaded: () => void): TaskListState {
  const [groups, setGroups] = useState<Group[]>([]);
  const [tags, setTags] = useState<Tag[]>([]);
  const [counters, setCounters] = useState<TaskCounters>({ active: 0, today: 0 });
  const [tasks, setTasks] = useState<Task[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [reloads] = useState(newReloadCounter);
  const generation = useRef(0);
  const lastData = useRef<ListData | undefined>(undefined);
  const mounted = useMounted();
  const { modes, groupFilter, search, tagIds } = query;

  const reloadList = useCallback(async (): Promise<Task[] | undefined> => {
    const mine = ++generation.current;
    try {
      const data = await fetchList(BackendApi, { modes, groupFilter, search, tagIds }, lastData.current);
      if (mine !== generation.current || !mounted.current) return undefined;
      lastData.current = data;
      setGroups(data.groups);
      setTags(data.tags);
      setCounters(data.counters);
      setTasks(data.tasks);
      setLoaded(true);
      reloads.bump();
      onLoaded();
      BackendApi.trayRefresh().catch(() => {});
      return data.tasks;
    } catch (e) {
      if (mine === generation.current && mounted.current) onError(e);
      return undefined;
    }
  }, [modes, groupFilter, search, tagIds, onError, onLoaded, mounted, reloads]);

  const reloadRef = useRef(reloadList);
  reloadRef.current = reloadList;
  const reload = useCallback(() => reloadRef.current(), []);

  useEffect(() => {
    const interval = window.setInterval(() => void reload(), kReloadEveryMs);
    const onFocus = () => void reload();
    window.addEventListener("focus", onFocus);
    let midnight = 0;
    const arm = () => {
      midnight = window.setTimeout(() => {
        void reload();
        arm();
      }, msUntilNextMidnight());
    };
    arm();
    return () => {
      window.clearInterval(interval);
      window.clearTimeout(midnight);
      window.removeEventListener("focus", onFocus);
    };
  }, [reload]);

  return { groups, setGroups, tags, counters, tasks, setTasks, loaded, reloads, reloadList, reload };
}

export interface ReloadCounter {
  get: () => number;
  subscribe: (listener: () => void) => () => void;
  bump: () => void;
}

function newReloadCounter(): ReloadCounter {
  let count = 0;
  const listeners = new Set<() => void>();
  return {
    get: () => count,
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    bump: () => {
      count += 1;
      for (const l of [...listeners]) l();
    },
  };
}

/** The reload count, for a component that renders anew with every reload. */
export function useReloadCount(counter: ReloadCounter): number {
  return useSyncExternalStore(counter.subscribe, counter.get);
}

/** Keeps an element's data-reloads at the reload count, without rendering it anew. */
export function useReloadsAttribute(counter: ReloadCounter): (el: HTMLElement | null) => void {
  const element = useRef<HTMLElement | null>(null);
  useEffect(
    () =>
      counter.subscribe(() => {
        if (element.current) element.current.dataset.reloads = String(counter.get());
      }),
    [counter],
  );
  return useCallback(
    (el: HTMLElement | null) => {
      element.current = el;
      if (el) el.dataset.reloads = String(counter.get());
    },
    [counter],
  );
}

/** Whether the page is still mounted, for answers that arrive after it is gone. */
function useMounted() {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}

/** A timer that the page's unmount clears, and that nothing else cancels. */
export function useLater(): (ms: number, fn: () => void) => void {
  const timers = useRef(new Set<number>());
  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const id of pending) window.clearTimeout(id);
      pending.clear();
    };
  }, []);
  return useCallback((ms: number, fn: () => void) => {
    const id = window.setTimeout(() => {
      timers.current.delete(id);
      fn();
    }, ms);
    timers.current.add(id);
  }, []);
}

/** One toast at a time; each new one shows for six seconds from its own arrival. */
export function useToast() {
  const [toast, setToast] = useState<Toast | null>(null);
  const showToast = useCallback((t: Toast) => setToast(t), []);
  const closeToast = useCallback(() => setToast(null), []);
  useEffect(() => {
    if (!toast) return;
    const id = window.setTimeout(() => setToast(null), kToastMs);
    return () => window.clearTimeout(id);
  }, [toast]);
  return { toast, showToast, closeToast };
}

/** The list is searched for the typed text once typing has paused. */
export function useSearchDelay(text: string, query: string, search: Dispatch<SearchAction>) {
  useEffect(() => {
    if (text === query) return;
    const id = window.setTimeout(() => search({ type: "settle" }), kSearchDelayMs);
    return () => window.clearTimeout(id);
  }, [text, query, search]);
}

/**
 * Tells the native side whether one of the pop-ups that hold the panel is open: it does not hide
 * the panel meanwhile. `popups` lists them (a name or null, or a flag); the report goes again on
 * any change among them, and at mount, so a page reloaded with a pop-up open leaves no hold behind.
 */
export function usePopupHold(popups: readonly (string | boolean | null)[]) {
  const open = popups.some((p) => p !== null && p !== false);
  const key = JSON.stringify(popups);
  useEffect(() => {
    BackendApi.panelPopup(open).catch(() => {});
  }, [key, open]);
}
