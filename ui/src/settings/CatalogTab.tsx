// The catalog tab: the groups in their order and the tags, each with its colour, a name that is
// renamed on leaving the field, deletion after a confirmation, and a creation row under the list.
import { ArrowDown, ArrowUp, Plus, Tag as TagIcon, Trash2 } from "lucide-react";
import type { Dispatch, ReactNode } from "react";
import { BackendApi } from "../api/backend";
import type { Group, Tag } from "../api/types";
import type { DraftAction, DraftKind, Drafts } from "../components/drafts";
import type { SettingsActions } from "./hooks";
import { movedGroupIds, renamedTo } from "./logic";

export interface CatalogTabProps {
  groups: readonly Group[];
  tags: readonly Tag[];
  proposedColor: string;
  drafts: Drafts;
  setDraft: Dispatch<DraftAction>;
  actions: SettingsActions;
}

export function CatalogTab({ groups, tags, proposedColor, drafts, setDraft, actions }: CatalogTabProps) {
  const { catalog, ask } = actions;

  const create = async (kind: DraftKind) => {
    const draft = drafts[kind];
    const name = draft.name.trim();
    if (!name) return;
    const color = draft.color ?? proposedColor;
    const made =
      kind === "group"
        ? await catalog(() => BackendApi.createGroup(name, color), "Группа создана")
        : await catalog(() => BackendApi.createTag(name, color), "Тег создан");
    if (made) setDraft({ type: "created", kind });
  };

  const move = (index: number, delta: -1 | 1) => {
    const ids = movedGroupIds(groups, index, delta);
    if (ids) void catalog(() => BackendApi.reorderGroups(ids));
  };

  const createRow = (kind: DraftKind, labels: CreateRowLabels) => (
    <CatalogCreateRow
      {...labels}
      color={drafts[kind].color ?? proposedColor}
      name={drafts[kind].name}
      onColor={(color) => setDraft({ type: "edit", kind, change: { color } })}
      onName={(name) => setDraft({ type: "edit", kind, change: { name } })}
      onCreate={() => void create(kind)}
    />
  );

  return (
    <>
      <section className="settings-section">
        <h3>Группы</h3>
        <p className="settings-note">Порядок влияет на список в фильтре.</p>
        <div className="settings-list">
          {groups.length === 0 ? <p className="settings-note">Групп пока нет.</p> : null}
          {groups.map((g, i) => (
            <CatalogRow
              key={g.id}
              testId="group-row"
              item={g}
              colorLabel={`Цвет группы ${g.name}`}
              nameLabel="Название группы"
              onColor={(color) => void catalog(() => BackendApi.setGroupColor(g.id, color))}
              onRename={(name) => void catalog(() => BackendApi.renameGroup(g.id, name), "Группа переименована")}
              onDelete={() =>
                ask({
                  title: "Удалить группу?",
                  message: `Группа «${g.name}» будет удалена, задачи перейдут в «Без группы».`,
                  confirmLabel: "Удалить",
                  action: () => BackendApi.deleteGroup(g.id),
                })
              }
            >
              <button
                type="button"
                className="icon-button"
                title="Выше"
                aria-label="Выше"
                disabled={i === 0}
                onClick={() => move(i, -1)}
              >
                <ArrowUp size={13} />
              </button>
              <button
                type="button"
                className="icon-button"
                title="Ниже"
                aria-label="Ниже"
                disabled={i === groups.length - 1}
                onClick={() => move(i, 1)}
              >
                <ArrowDown size={13} />
              </button>
            </CatalogRow>
          ))}
        </div>
        {createRow("group", {
          colorLabel: "Цвет новой группы",
          placeholder: "Новая группа…",
          nameLabel: "Новая группа",
          createLabel: "Создать группу",
        })}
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
            <CatalogRow
              key={t.id}
              testId="tag-row"
              item={t}
              colorLabel={`Цвет тега ${t.name}`}
              nameLabel="Название тега"
              onColor={(color) => void catalog(() => BackendApi.setTagColor(t.id, color))}
              onRename={(name) => void catalog(() => BackendApi.renameTag(t.id, name), "Тег переименован")}
              onDelete={() =>
                ask({
                  title: "Удалить тег?",
                  message: `Тег «${t.name}» исчезнет из всех задач.`,
                  confirmLabel: "Удалить",
                  action: () => BackendApi.deleteTag(t.id),
                })
              }
            />
          ))}
        </div>
        {createRow("tag", {
          colorLabel: "Цвет нового тега",
          placeholder: "Новый тег…",
          nameLabel: "Новый тег",
          createLabel: "Создать тег",
        })}
      </section>
    </>
  );
}

interface CatalogRowProps {
  testId: string;
  item: { id: string; name: string; color: string };
  colorLabel: string;
  nameLabel: string;
  onColor: (color: string) => void;
  /** Called with the new name when the field is left with a different, non-blank one. */
  onRename: (name: string) => void;
  onDelete: () => void;
  /** Buttons between the name and the deletion. */
  children?: ReactNode;
}

/** One group or tag: its colour, its name (Enter leaves the field) and its deletion. */
function CatalogRow({ testId, item, colorLabel, nameLabel, onColor, onRename, onDelete, children }: CatalogRowProps) {
  return (
    <div className="settings-row" data-testid={testId}>
      <input
        type="color"
        className="color-input"
        value={item.color}
        aria-label={colorLabel}
        onChange={(e) => onColor(e.target.value)}
      />
      <input
        // A new key for a new stored name starts the uncontrolled field over from it.
        key={`${item.id}\u0000${item.name}`}
        className="text-input"
        defaultValue={item.name}
        aria-label={nameLabel}
        onKeyDown={(e) => e.key === "Enter" && e.currentTarget.blur()}
        onBlur={(e) => {
          const name = renamedTo(e.currentTarget.value, item.name);
          if (name !== null) onRename(name);
        }}
      />
      {children}
      <button type="button" className="icon-button danger" title="Удалить" aria-label="Удалить" onClick={onDelete}>
        <Trash2 size={13} />
      </button>
    </div>
  );
}

interface CreateRowLabels {
  colorLabel: string;
  placeholder: string;
  nameLabel: string;
  createLabel: string;
}

interface CatalogCreateRowProps extends CreateRowLabels {
  color: string;
  name: string;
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
