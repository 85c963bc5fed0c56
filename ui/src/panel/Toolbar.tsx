// The toolbar: search, the tag button, the group filter with its creation row and the list modes;
// and the tag panel under it. The panel owns all of their state; these only draw and report.
import { ChevronDown, Plus, Search, Tag as TagIcon, X } from "lucide-react";
import { useEffect, useRef, type KeyboardEvent } from "react";
import type { Group, ListMode, Tag } from "../api/types";
import type { Draft } from "../components/drafts";
import { ListModeOptions } from "../look/tables";
import { ALL_GROUPS, NO_GROUP, groupButton, isAllGroups, modeButtonLabel, withoutAll } from "./helpers";
import { TagChips } from "./PanelParts";

export type ToolbarDropdown = "group" | "mode";

export interface ToolbarProps {
  groups: readonly Group[];
  groupFilter: readonly string[];
  listModes: readonly ListMode[];
  tagFilterCount: number;
  searchText: string;
  searchQuery: string;
  searchOpen: boolean;
  /** Changes on every request to open the search, so an open field takes the focus again. */
  searchFocus: number;
  openDropdown: ToolbarDropdown | null;
  newGroup: Draft;
  proposedColor: string;
  onSearchOpen: () => void;
  onSearchText: (text: string) => void;
  onSearchClear: () => void;
  onSearchBlur: () => void;
  onTagButton: () => void;
  onDropdownButton: (which: ToolbarDropdown) => void;
  onGroupToggle: (entry: string) => void;
  onGroupAlone: (entry: string) => void;
  onModeToggle: (mode: ListMode) => void;
  onModeAlone: (mode: ListMode) => void;
  onNewGroup: (row: Draft) => void;
  onCreateGroup: () => void;
}

function onEnter(action: () => void) {
  return (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter" && !e.nativeEvent.isComposing) {
      e.preventDefault();
      action();
    }
  };
}

export function Toolbar(p: ToolbarProps) {
  const searchRef = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (p.searchOpen) searchRef.current?.focus();
  }, [p.searchOpen, p.searchFocus]);

  if (p.searchOpen) {
    return (
      <div className="toolbar">
        <div className="search">
          <Search size={14} />
          <input
            ref={searchRef}
            type="search"
            placeholder="Поиск по задачам…"
            data-testid="search-input"
            value={p.searchText}
            onChange={(e) => p.onSearchText(e.target.value)}
            onBlur={p.onSearchBlur}
          />
          <kbd>Ctrl F</kbd>
          <button
            type="button"
            className="search-close"
            title="Очистить и закрыть поиск"
            aria-label="Очистить и закрыть поиск"
            onClick={p.onSearchClear}
          >
            <X size={13} />
          </button>
        </div>
      </div>
    );
  }

  const group = groupButton(p.groupFilter, p.groups);
  const allGroups = isAllGroups(p.groupFilter);
  const ids = withoutAll(p.groupFilter);
  const alone = (entry: string) => ids.length === 1 && ids[0] === entry;
  const onlyMode = p.listModes.length === 1 ? p.listModes[0] : null;

  const groupRow = (entry: string, label: string, aria: string, dot: string | null) => (
    <div className="mode-option" key={entry}>
      <input
        type="checkbox"
        aria-label={aria}
        checked={entry === ALL_GROUPS ? allGroups : ids.includes(entry)}
        onChange={() => p.onGroupToggle(entry)}
      />
      <button
        type="button"
        className={(entry === ALL_GROUPS ? allGroups : alone(entry)) ? "selected" : undefined}
        data-testid={`group-option-${entry}`}
        onClick={() => p.onGroupAlone(entry)}
      >
        {dot !== null ? <span className="group-dot" style={{ background: dot }} /> : null}
        <span>{label}</span>
      </button>
    </div>
  );

  return (
    <div className="toolbar">
      <button
        type="button"
        className={p.searchQuery ? "tool-icon active" : "tool-icon"}
        title="Поиск (Ctrl+F)"
        aria-label="Поиск"
        data-testid="search-button"
        onClick={p.onSearchOpen}
      >
        <Search size={15} />
      </button>
      <button
        type="button"
        className={p.tagFilterCount > 0 ? "tag-button active" : "tag-button"}
        title="Фильтр по тегам"
        data-testid="tag-button"
        onClick={p.onTagButton}
      >
        <TagIcon size={13} />
        {p.tagFilterCount > 0 ? `Теги ${p.tagFilterCount}` : "Теги"}
      </button>
      <div className="dropdown-anchor">
        <button
          type="button"
          className="select"
          data-testid="group-filter"
          aria-expanded={p.openDropdown === "group"}
          onClick={() => p.onDropdownButton("group")}
        >
          <span className="group-dot" style={{ background: group.color ?? "var(--accent)" }} />
          <span className="select-label">{group.label}</span>
          <ChevronDown size={14} />
        </button>
        {p.openDropdown === "group" ? (
          <div className="dropdown" data-testid="group-dropdown">
            {groupRow(ALL_GROUPS, "Все группы", "Все группы", null)}
            <div className="dropdown-sep" />
            {groupRow(NO_GROUP, "Без группы", "Без группы", "var(--text-muted)")}
            {p.groups.length > 0 ? <div className="dropdown-sep" /> : null}
            {p.groups.map((g) => groupRow(g.id, g.name, `Группа ${g.name}`, g.color))}
            <div className="dropdown-sep" />
            <CreationRow
              className="dropdown-new"
              row={p.newGroup}
              proposedColor={p.proposedColor}
              colorLabel="Цвет новой группы"
              placeholder="Новая группа…"
              nameLabel="Новая группа"
              nameTestId="new-group-name"
              createLabel="Создать группу"
              onRow={p.onNewGroup}
              onCreate={p.onCreateGroup}
            />
          </div>
        ) : null}
      </div>
      <div className="dropdown-anchor">
        <button
          type="button"
          className="select"
          data-testid="mode-filter"
          aria-expanded={p.openDropdown === "mode"}
          onClick={() => p.onDropdownButton("mode")}
        >
          <span className="select-label">{modeButtonLabel(p.listModes)}</span>
          <ChevronDown size={14} />
        </button>
        {p.openDropdown === "mode" ? (
          <div className="dropdown dropdown-right" data-testid="mode-dropdown">
            {ListModeOptions.map((o) => (
              <div className="mode-option" key={o.id}>
                <input
                  type="checkbox"
                  aria-label={`Режим ${o.label}`}
                  checked={p.listModes.includes(o.id)}
                  onChange={() => p.onModeToggle(o.id)}
                />
                <button
                  type="button"
                  className={onlyMode === o.id ? "selected" : undefined}
                  data-testid={`mode-option-${o.id}`}
                  onClick={() => p.onModeAlone(o.id)}
                >
                  {o.label}
                </button>
              </div>
            ))}
          </div>
        ) : null}
      </div>
    </div>
  );
}

export interface TagPanelProps {
  tags: readonly Tag[];
  tagFilter: readonly string[];
  newTag: Draft;
  proposedColor: string;
  onToggle: (id: string) => void;
  onNewTag: (row: Draft) => void;
  onCreateTag: () => void;
}

export function TagPanel(p: TagPanelProps) {
  return (
    <div className="tag-panel" data-testid="tag-panel">
      {p.tags.length === 0 ? (
        <div className="tag-empty">Тегов пока нет</div>
      ) : (
        <TagChips tags={p.tags} selected={p.tagFilter} withTestIds onToggle={p.onToggle} />
      )}
      <CreationRow
        className="tag-new"
        row={p.newTag}
        proposedColor={p.proposedColor}
        colorLabel="Цвет нового тега"
        placeholder="Новый тег…"
        nameLabel="Новый тег"
        createLabel="Создать тег"
        onRow={p.onNewTag}
        onCreate={p.onCreateTag}
      />
    </div>
  );
}

interface CreationRowProps {
  className: string;
  row: Draft;
  proposedColor: string;
  colorLabel: string;
  placeholder: string;
  nameLabel: string;
  nameTestId?: string;
  createLabel: string;
  onRow: (row: Draft) => void;
  onCreate: () => void;
}

/** The row that makes a new group or tag: its colour (the proposed one until picked) and its name. */
function CreationRow(p: CreationRowProps) {
  return (
    <div className={p.className}>
      <input
        type="color"
        className="color-input"
        aria-label={p.colorLabel}
        title={p.colorLabel}
        value={p.row.color ?? p.proposedColor}
        onChange={(e) => p.onRow({ ...p.row, color: e.target.value })}
      />
      <input
        type="text"
        placeholder={p.placeholder}
        aria-label={p.nameLabel}
        data-testid={p.nameTestId}
        value={p.row.name}
        onChange={(e) => p.onRow({ ...p.row, name: e.target.value })}
        onKeyDown={onEnter(p.onCreate)}
      />
      <button type="button" aria-label={p.createLabel} onClick={p.onCreate}>
        <Plus size={14} />
      </button>
    </div>
  );
}
