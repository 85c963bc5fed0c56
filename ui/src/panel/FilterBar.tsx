// The filters over the list: the toolbar (search, tag button, group filter, list modes) and the tag
// panel under it, with the creation of a group or a tag from their dropdowns.
import { useMemo, type Dispatch } from "react";
import { BackendApi } from "../api/backend";
import type { Group, ListMode, Tag } from "../api/types";
import type { DraftAction, Drafts } from "../components/drafts";
import { colorForNewLabel } from "../look/colors";
import { ALL_GROUPS, NO_GROUP, toggleGroupEntry, toggleMode } from "./helpers";
import type { ContextAction, ListContext, SearchAction, SearchState, ToolbarAction, ToolbarPopups } from "./state";
import { TagPanel, Toolbar } from "./Toolbar";

export interface FilterBarProps {
  groups: readonly Group[];
  /** Adds a group that was just made to the panel's list, ahead of the reload. */
  addGroup: (group: Group) => void;
  tags: readonly Tag[];
  context: ListContext;
  setContext: Dispatch<ContextAction>;
  tagFilter: readonly string[];
  setTagFilter: Dispatch<(f: string[]) => string[]>;
  search: SearchState;
  setSearch: Dispatch<SearchAction>;
  openSearch: () => void;
  popups: ToolbarPopups;
  setPopups: Dispatch<ToolbarAction>;
  /** The new group's and new tag's rows: the panel keeps them while the settings are shown. */
  drafts: Drafts;
  setDraft: Dispatch<DraftAction>;
  setLastGroupId: (id: string | null) => void;
  reload: () => Promise<unknown>;
  showError: (e: unknown) => void;
}

export function FilterBar(p: FilterBarProps) {
  const { context, setContext, setPopups, drafts, setDraft } = p;

  const proposedColor = useMemo(() => colorForNewLabel(p.groups, p.tags), [p.groups, p.tags]);

  const setFilter = (groupFilter: string[]) => setContext({ type: "groupFilter", groupFilter });
  const chooseModes = (modes: ListMode[]) => setContext({ type: "modes", modes });

  const chooseGroupAlone = (entry: string) => {
    setFilter(entry === ALL_GROUPS ? [ALL_GROUPS] : [entry]);
    if (entry !== ALL_GROUPS && entry !== NO_GROUP) p.setLastGroupId(entry);
    setPopups({ type: "closeDropdown" });
  };

  const createGroup = async () => {
    const name = drafts.group.name.trim();
    if (!name) return;
    try {
      const group = await BackendApi.createGroup(name, drafts.group.color ?? proposedColor);
      // The new group joins the local list in the same update as the filter that names it, or the
      // filter would be cut back to all groups before the reload brings the group in.
      p.addGroup(group);
      setFilter([group.id]);
      p.setLastGroupId(group.id);
      setDraft({ type: "created", kind: "group" });
      setPopups({ type: "closeDropdown" });
      await p.reload();
    } catch (e) {
      p.showError(e);
    }
  };

  const createTag = async () => {
    const name = drafts.tag.name.trim();
    if (!name) return;
    try {
      const tag = await BackendApi.createTag(name, drafts.tag.color ?? proposedColor);
      setDraft({ type: "created", kind: "tag" });
      p.setTagFilter((f) => (f.includes(tag.id) ? f : [...f, tag.id]));
      await p.reload();
    } catch (e) {
      p.showError(e);
    }
  };

  return (
    <>
      <Toolbar
        groups={p.groups}
        groupFilter={context.groupFilter}
        listModes={context.modes}
        tagFilterCount={p.tagFilter.length}
        searchText={p.search.text}
        searchQuery={p.search.query}
        searchOpen={p.search.open}
        searchFocus={p.search.focus}
        openDropdown={p.popups.dropdown}
        newGroup={drafts.group}
        proposedColor={proposedColor}
        onSearchOpen={p.openSearch}
        onSearchText={(text) => p.setSearch({ type: "text", text })}
        onSearchClear={() => p.setSearch({ type: "clear" })}
        onSearchBlur={() => p.setSearch({ type: "blur" })}
        onTagButton={() => setPopups({ type: "tagPanel" })}
        onDropdownButton={(which) => setPopups({ type: "dropdown", which })}
        onGroupToggle={(entry) => setFilter(toggleGroupEntry(context.groupFilter, entry))}
        onGroupAlone={chooseGroupAlone}
        onModeToggle={(mode) => chooseModes(toggleMode(context.modes, mode))}
        onModeAlone={(mode) => {
          chooseModes([mode]);
          setPopups({ type: "closeDropdown" });
        }}
        onNewGroup={(row) => setDraft({ type: "edit", kind: "group", change: row })}
        onCreateGroup={() => void createGroup()}
      />
      {p.popups.tagPanel ? (
        <TagPanel
          tags={p.tags}
          tagFilter={p.tagFilter}
          newTag={drafts.tag}
          proposedColor={proposedColor}
          onToggle={(id) => p.setTagFilter((f) => (f.includes(id) ? f.filter((x) => x !== id) : [...f, id]))}
          onNewTag={(row) => setDraft({ type: "edit", kind: "tag", change: row })}
          onCreateTag={() => void createTag()}
        />
      ) : null}
    </>
  );
}
