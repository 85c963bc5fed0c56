// The drafts of the two rows that make a new group and a new tag (in the settings' catalog, and in
// the panel's group dropdown and tag panel): a name, and the colour the user picked.

export type DraftKind = "group" | "tag";

export interface Draft {
  name: string;
  /** The colour the user picked; null until then, when the proposed colour stands. */
  color: string | null;
}

export type Drafts = Record<DraftKind, Draft>;

export type DraftAction =
  | { type: "edit"; kind: DraftKind; change: Partial<Draft> }
  /** The record was made: its row starts over. */
  | { type: "created"; kind: DraftKind };

const kEmptyDraft: Draft = { name: "", color: null };
export const kNoDrafts: Drafts = { group: kEmptyDraft, tag: kEmptyDraft };

export function draftsReducer(drafts: Drafts, action: DraftAction): Drafts {
  const next = action.type === "edit" ? { ...drafts[action.kind], ...action.change } : kEmptyDraft;
  return { ...drafts, [action.kind]: next };
}
