// The comments tab: the task's comments with their edit and delete, and the box that adds one. The
// actions come from useComments: a comment is no edit of the task.
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { actorLabel, formatDateTime } from "../cardLogic";
import type { State, TabContext } from "./tabContext";

export interface CommentsState {
  newText: string;
  editId: string | null;
  editText: string;
  confirmDeleteId: string | null;
  sending: boolean;
}

export const kInitialComments: CommentsState = {
  newText: "",
  editId: null,
  editText: "",
  confirmDeleteId: null,
  sending: false,
};

export interface CommentActions {
  send: () => void;
  saveEdit: () => void;
  confirmDelete: () => void;
}

export function CommentsTab({
  ctx,
  state: [st, set],
  actions,
}: {
  ctx: TabContext;
  state: State<CommentsState>;
  actions: CommentActions;
}) {
  const comments = ctx.details.comments;
  return (
    <div className="tab-body comments-body">
      {comments.length === 0 ? (
        <div className="tab-empty">Комментариев пока нет</div>
      ) : (
        <div className="comment-list">
          {comments.map((c) => (
            <div key={c.id} className={c.deleted ? "comment deleted" : "comment"}>
              <div className="comment-meta">
                <span>
                  {actorLabel(c.authorId)} · {formatDateTime(c.createdAt)}
                </span>
                {c.deleted ? null : (
                  <span className="comment-actions">
                    <button
                      type="button"
                      onClick={() => set((s) => ({ ...s, editId: c.id, editText: c.body }))}
                    >
                      Изменить
                    </button>
                    <button
                      type="button"
                      className="danger"
                      onClick={() => set((s) => ({ ...s, confirmDeleteId: c.id }))}
                    >
                      Удалить
                    </button>
                  </span>
                )}
              </div>
              {c.deleted ? (
                <div className="comment-body comment-deleted">Комментарий удалён</div>
              ) : st.editId === c.id ? (
                <div className="comment-edit">
                  <textarea
                    rows={2}
                    value={st.editText}
                    onChange={(e) => set((s) => ({ ...s, editText: e.target.value }))}
                  />
                  <div className="comment-edit-actions">
                    <button type="button" onClick={actions.saveEdit}>
                      Сохранить
                    </button>
                    <button type="button" className="ghost" onClick={() => set((s) => ({ ...s, editId: null }))}>
                      Отмена
                    </button>
                  </div>
                </div>
              ) : (
                <div className="comment-body">{c.body}</div>
              )}
            </div>
          ))}
        </div>
      )}
      <div className="comment-compose">
        <textarea
          rows={2}
          placeholder="Комментарий… Ctrl+Enter — отправить"
          value={st.newText}
          onChange={(e) => set((s) => ({ ...s, newText: e.target.value }))}
        />
        <button type="button" onClick={actions.send}>
          Добавить
        </button>
      </div>
      <ConfirmDialog
        open={st.confirmDeleteId !== null}
        title="Удалить комментарий?"
        message="Он останется в истории как удалённый."
        onConfirm={actions.confirmDelete}
        onCancel={() => set((s) => ({ ...s, confirmDeleteId: null }))}
      />
    </div>
  );
}
