// The quick entry under the toolbar: a title that grows with its text, and when expanded the
// content, priority, due date, group and tags of the new task. Its entry lives in the panel (the
// hook below), so it survives a visit to the settings view; the component only draws and acts.
import { ChevronDown, Plus } from "lucide-react";
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type DragEvent,
  type KeyboardEvent,
} from "react";
import { BackendApi } from "../api/backend";
import type { Group, Tag, Task } from "../api/types";
import { DueItems } from "../components/DueItems";
import { GroupOptions } from "../components/GroupOptions";
import { colorForNewLabel } from "../look/colors";
import { PriorityStyles } from "../look/tables";
import { ALL_GROUPS, NO_GROUP, dueLabel } from "./helpers";
import {
  carriesText,
  clearedEntry,
  composerGroupForFilter,
  draftFromText,
  dropBlockedAt,
  newComposerEntry,
  resolveComposerGroup,
  typedStartCharacter,
  type ComposerEntry,
} from "./composerLogic";
import { TagChips, type Toast } from "./PanelParts";
import "./composer.css";

const kTitleMaxHeight = 126;

export interface NewTagRow {
  name: string;
  color: string | null;
}

const kNoNewTag: NewTagRow = { name: "", color: null };

export interface ComposerControl {
  entry: ComposerEntry;
  setEntry: (update: (e: ComposerEntry) => ComposerEntry) => void;
  expanded: boolean;
  setExpanded: (expanded: boolean) => void;
  filledByDrop: boolean;
  setFilledByDrop: (v: boolean) => void;
  newTag: NewTagRow;
  setNewTag: (row: NewTagRow) => void;
  dueOpen: boolean;
  setDueOpen: (open: boolean) => void;
  pickerShown: boolean;
  setPickerShown: (shown: boolean) => void;
  overlay: boolean;
  setOverlay: (shown: boolean) => void;
  titleRef: React.RefObject<HTMLTextAreaElement | null>;
  /** Escape, the settings view: collapsed, the entry untouched. */
  collapse: () => void;
  closeDue: () => void;
  /** Focuses the title on the next frame with the caret at its end. */
  focusTitleAtEnd: () => void;
  /** Moves the caret to the end of the focused title on the next frame. */
  caretToEnd: () => void;
  appendToTitle: (text: string) => void;
  /** Fills the entry from dropped text; false when the text is blank. */
  fillFromText: (text: string) => boolean;
}

/** The composer's state, kept by the panel. Its group follows the group filter. */
export function useComposer(groupFilter: readonly string[], lastGroupId: string | null): ComposerControl {
  const [entry, setEntryState] = useState<ComposerEntry>(newComposerEntry);
  const [expanded, setExpanded] = useState(false);
  const [filledByDrop, setFilledByDrop] = useState(false);
  const [newTag, setNewTag] = useState<NewTagRow>(kNoNewTag);
  const [dueOpen, setDueOpen] = useState(false);
  const [pickerShown, setPickerShown] = useState(false);
  const [overlay, setOverlay] = useState(false);
  const titleRef = useRef<HTMLTextAreaElement | null>(null);

  const setEntry = useCallback((update: (e: ComposerEntry) => ComposerEntry) => setEntryState(update), []);

  const filterKey = JSON.stringify(groupFilter);
  useEffect(() => {
    const group = composerGroupForFilter(JSON.parse(filterKey) as string[], lastGroupId);
    setEntryState((e) => (e.groupId === group ? e : { ...e, groupId: group }));
  }, [filterKey, lastGroupId]);

  const closeDue = useCallback(() => {
    setDueOpen(false);
    setPickerShown(false);
  }, []);

  const collapse = useCallback(() => setExpanded(false), []);

  const focusTitleAtEnd = useCallback(() => {
    requestAnimationFrame(() => {
      const el = titleRef.current;
      if (!el) return;
      el.focus();
      el.setSelectionRange(el.value.length, el.value.length);
    });
  }, []);

  // Only while the title still has the focus: a frame can come late, after the user moved on.
  const caretToEnd = useCallback(() => {
    requestAnimationFrame(() => {
      const el = titleRef.current;
      if (!el || document.activeElement !== el) return;
      el.setSelectionRange(el.value.length, el.value.length);
    });
  }, []);

  const appendToTitle = useCallback((text: string) => {
    setEntryState((e) => ({ ...e, title: e.title + text }));
  }, []);

  const fillFromText = useCallback(
    (text: string) => {
      const draft = draftFromText(text);
      if (!draft) return false;
      setEntryState((e) => ({ ...e, title: draft.title, content: draft.content }));
      setFilledByDrop(true);
      setExpanded(true);
      closeDue();
      focusTitleAtEnd();
      return true;
    },
    [closeDue, focusTitleAtEnd],
  );

  return {
    entry,
    setEntry,
    expanded,
    setExpanded,
    filledByDrop,
    setFilledByDrop,
    newTag,
    setNewTag,
    dueOpen,
    setDueOpen,
    pickerShown,
    setPickerShown,
    overlay,
    setOverlay,
    titleRef,
    collapse,
    closeDue,
    focusTitleAtEnd,
    caretToEnd,
    appendToTitle,
    fillFromText,
  };
}

function dropText(data: DataTransfer): string {
  for (const type of ["text/plain", "Text", "text"]) {
    const text = data.getData(type);
    if (text) return text;
  }
  return "";
}

function takesDrag(e: DragEvent<HTMLElement>): boolean {
  const target = e.target instanceof Element ? e.target : null;
  return !dropBlockedAt(target) && carriesText(Array.from(e.dataTransfer?.types ?? []));
}

/**
 * Drag handlers for the panel frame: text dragged over it shows the overlay, and dropped fills the
 * composer through `onText` (which also closes the panel's menus and clears the banner).
 */
export function panelDropHandlers(composer: ComposerControl, onText: (text: string) => void) {
  const over = (e: DragEvent<HTMLDivElement>) => {
    if (!takesDrag(e)) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = "copy";
    if (!composer.overlay) composer.setOverlay(true);
  };
  return {
    // Taken on entering too, so that the web view sees a drop target from the drag's first move.
    onDragEnter: over,
    onDragOver: over,
    onDragLeave: (e: DragEvent<HTMLDivElement>) => {
      const to = e.relatedTarget instanceof Node ? e.relatedTarget : null;
      if (!to || !e.currentTarget.contains(to)) composer.setOverlay(false);
    },
    onDrop: (e: DragEvent<HTMLDivElement>) => {
      composer.setOverlay(false);
      if (!takesDrag(e)) return;
      e.preventDefault();
      const text = dropText(e.dataTransfer);
      if (text.trim() !== "") onText(text);
    },
  };
}

export function DropOverlay() {
  return (
    <div className="drop-overlay" data-testid="drop-overlay">
      Отпустите, чтобы заполнить поля новой задачи
    </div>
  );
}

export interface ComposerProps {
  composer: ComposerControl;
  groups: readonly Group[];
  tags: readonly Tag[];
  groupFilter: readonly string[];
  lastGroupId: string | null;
  setLastGroupId: (id: string | null) => void;
  /** No character typed into the list view starts a task while a dialog or menu is open. */
  typingBlocked: boolean;
  reloadList: () => Promise<Task[] | undefined>;
  showToast: (toast: Toast) => void;
  showError: (error: unknown) => void;
  /** Closes the toolbar dropdown, the row menu, the tag panel and the sheets. */
  closeMenus: () => void;
  /** Shows the task that is off screen: `allActive`, and with `clearFilters` no search and no tags. */
  showAllActive: (clearFilters: boolean) => void;
}

function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return !!target.closest("input, textarea, select, [contenteditable='true'], [contenteditable='']");
}

export function Composer(p: ComposerProps) {
  const c = p.composer;
  const { entry, setEntry } = c;

  // The title is one line high at first and grows with its text up to its limit, then scrolls.
  useLayoutEffect(() => {
    const el = c.titleRef.current;
    if (!el) return;
    el.style.height = "auto";
    const height = Math.min(el.scrollHeight, kTitleMaxHeight);
    el.style.height = `${height}px`;
    el.style.overflowY = el.scrollHeight > kTitleMaxHeight ? "auto" : "hidden";
  }, [entry.title, c.expanded, c.titleRef]);

  // Typing anywhere in the list view starts a task with the typed character.
  const typing = useRef({ blocked: p.typingBlocked, append: c.appendToTitle, caret: c.caretToEnd, titleRef: c.titleRef });
  typing.current = { blocked: p.typingBlocked, append: c.appendToTitle, caret: c.caretToEnd, titleRef: c.titleRef };
  useEffect(() => {
    const onKeyDown = (e: globalThis.KeyboardEvent) => {
      const t = typing.current;
      if (t.blocked || isTypingTarget(e.target)) return;
      const ch = typedStartCharacter(e);
      if (ch === null) return;
      e.preventDefault();
      t.append(ch);
      t.titleRef.current?.focus();
      t.caret();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);

  const reset = () => {
    c.setFilledByDrop(false);
    setEntry(clearedEntry);
    c.setNewTag(kNoNewTag);
  };

  const create = async (openInWindow: boolean) => {
    const title = entry.title.trim();
    if (!title) {
      p.showError("Введите название задачи");
      return;
    }
    const groupId = resolveComposerGroup(entry.groupId, p.lastGroupId, p.groupFilter);
    const fromDrop = c.filledByDrop;
    let task: Task;
    try {
      task = await BackendApi.createTask({
        title,
        content: entry.content,
        priority: entry.priority,
        dueDate: entry.dueDate,
        groupId,
        tagIds: entry.tagIds,
      });
    } catch (e) {
      p.showError(e);
      return;
    }
    if (task.groupId) p.setLastGroupId(task.groupId);
    reset();
    c.setExpanded(false);
    const list = await p.reloadList();
    if (openInWindow) {
      try {
        await BackendApi.openTaskWindow(task.id);
      } catch (e) {
        p.showError(e);
      }
      p.showToast({ text: "Добавлено и открыто в окне" });
    } else if (fromDrop) {
      const visible = !!list?.some((t) => t.id === task.id);
      if (!visible) p.showAllActive(true);
      p.showToast({ text: visible ? "Добавлено" : "Добавлено в «Все активные»" });
    } else {
      p.showToast({ text: "Добавлено", actionLabel: "Показать", action: () => p.showAllActive(false) });
    }
  };

  const cancel = () => {
    reset();
    c.setExpanded(false);
    c.closeDue();
  };

  const onTitleKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key !== "Enter" || e.nativeEvent.isComposing) return;
    if (e.ctrlKey || e.metaKey) {
      e.preventDefault();
      void create(true);
    } else if (!e.shiftKey) {
      e.preventDefault();
      void create(false);
    }
  };

  const createTag = async () => {
    const name = c.newTag.name.trim();
    if (!name) return;
    const color = c.newTag.color ?? colorForNewLabel(p.groups, p.tags);
    try {
      const tag = await BackendApi.createTag(name, color);
      c.setNewTag(kNoNewTag);
      setEntry((e) => (e.tagIds.includes(tag.id) ? e : { ...e, tagIds: [...e.tagIds, tag.id] }));
      await p.reloadList();
    } catch (e) {
      p.showError(e);
    }
  };

  const toggleDue = () => {
    p.closeMenus();
    c.setPickerShown(false);
    c.setDueOpen(!c.dueOpen);
  };

  const setDue = (dueDate: string | null) => {
    setEntry((e) => ({ ...e, dueDate }));
    c.closeDue();
  };

  const proposedColor = colorForNewLabel(p.groups, p.tags);

  return (
    <div className={c.expanded ? "composer expanded" : "composer"} data-testid="composer">
      <div className="composer-main">
        <Plus size={17} className="composer-plus" />
        <textarea
          ref={c.titleRef}
          className="composer-title"
          rows={1}
          placeholder="Добавить задачу…"
          aria-label="Название задачи"
          title="Enter — добавить, Shift+Enter — перенос строки, Ctrl+Enter — создать и открыть в окне"
          data-testid="composer-title"
          value={entry.title}
          onChange={(e) => {
            const title = e.target.value;
            setEntry((en) => ({ ...en, title }));
          }}
          onFocus={() => c.setExpanded(true)}
          onKeyDown={onTitleKey}
        />
        <span className="composer-hint" title="Enter — добавить, Ctrl+Enter — создать и открыть в окне">
          Enter
        </span>
      </div>
      {c.expanded ? (
        <div className="composer-extra">
          <textarea
            className="composer-content"
            rows={2}
            placeholder="Содержание (необязательно)"
            data-testid="composer-content"
            value={entry.content}
            onChange={(e) => {
              const content = e.target.value;
              setEntry((en) => ({ ...en, content }));
            }}
          />
          <div className="composer-fields">
            <select
              aria-label="Приоритет"
              data-testid="composer-priority"
              value={entry.priority}
              onChange={(e) => {
                const priority = Number(e.target.value);
                setEntry((en) => ({ ...en, priority }));
              }}
            >
              {PriorityStyles.map((s) => (
                <option key={s.value} value={s.value}>
                  {s.label}
                </option>
              ))}
            </select>
            <div className="composer-due">
              <button
                type="button"
                aria-label="Срок"
                aria-expanded={c.dueOpen}
                className={c.dueOpen ? "open" : undefined}
                data-testid="composer-due"
                onClick={toggleDue}
              >
                <span>{dueLabel(entry.dueDate)}</span>
                <ChevronDown size={13} />
              </button>
              {c.dueOpen ? (
                <div className="dropdown composer-due-menu" data-testid="composer-due-menu">
                  <DueItems
                    selected={entry.dueDate}
                    pickerShown={c.pickerShown}
                    onShowPicker={() => c.setPickerShown(true)}
                    openNative
                    inputClassName="composer-date"
                    inputDefault={entry.dueDate ?? ""}
                    onInputCleared={() => setEntry((en) => ({ ...en, dueDate: null }))}
                    onPick={setDue}
                  />
                </div>
              ) : null}
            </div>
            <select
              aria-label="Группа"
              data-testid="composer-group"
              value={entry.groupId}
              onChange={(e) => {
                const groupId = e.target.value;
                setEntry((en) => ({ ...en, groupId }));
              }}
            >
              <option value={ALL_GROUPS}>Все группы</option>
              <GroupOptions groups={p.groups} noGroup={NO_GROUP} />
            </select>
          </div>
          <div className="composer-tags">
            {p.tags.length === 0 ? (
              <span className="tag-empty">Тегов пока нет</span>
            ) : (
              <TagChips
                tags={p.tags}
                selected={entry.tagIds}
                onToggle={(tagId) =>
                  setEntry((en) => ({
                    ...en,
                    tagIds: en.tagIds.includes(tagId) ? en.tagIds.filter((id) => id !== tagId) : [...en.tagIds, tagId],
                  }))
                }
              />
            )}
            <div className="tag-new">
              <input
                type="color"
                className="color-input"
                aria-label="Цвет нового тега задачи"
                title="Цвет нового тега"
                value={c.newTag.color ?? proposedColor}
                onChange={(e) => c.setNewTag({ ...c.newTag, color: e.target.value })}
              />
              <input
                type="text"
                placeholder="Новый тег…"
                aria-label="Новый тег для задачи"
                value={c.newTag.name}
                onChange={(e) => c.setNewTag({ ...c.newTag, name: e.target.value })}
                onKeyDown={(e) => {
                  if (e.key === "Enter" && !e.nativeEvent.isComposing) {
                    e.preventDefault();
                    void createTag();
                  }
                }}
              />
              <button type="button" aria-label="Создать тег и выбрать" onClick={() => void createTag()}>
                <Plus size={14} />
              </button>
            </div>
          </div>
          <div className="composer-actions">
            <button type="button" data-testid="composer-add" onClick={() => void create(false)}>
              Добавить
            </button>
            <button
              type="button"
              className="secondary"
              title="Создать задачу и открыть её в отдельном окне (Ctrl+Enter)"
              onClick={() => void create(true)}
            >
              Создать в окне
            </button>
            <button type="button" className="ghost" data-testid="composer-cancel" onClick={cancel}>
              Отмена
            </button>
          </div>
        </div>
      ) : null}
    </div>
  );
}
