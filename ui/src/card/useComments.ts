// The comments tab's actions. They take their own path: a comment is no edit of the task, so the
// title and content are not saved first, and only the details are read again.
import { useCallback, useRef, useState } from "react";
import { BackendApi } from "../api/backend";
import { kInitialComments } from "./tabs/CommentsTab";

export function useComments(
  taskId: string,
  reloadDetails: () => Promise<void>,
  announce: () => Promise<unknown>,
  showError: (e: unknown) => void,
) {
  const commentsState = useState(kInitialComments);
  const [comments, setComments] = commentsState;
  const sending = useRef(false);
  const latest = useRef(comments);
  latest.current = comments;

  const ownChange = useCallback(
    async (action: () => Promise<unknown>): Promise<boolean> => {
      try {
        await action();
        await reloadDetails();
        await announce();
        return true;
      } catch (e) {
        showError(e);
        return false;
      }
    },
    [reloadDetails, announce, showError],
  );

  // One comment at a time: Ctrl+Enter pressed twice sends it once.
  const sendComment = useCallback(async () => {
    if (sending.current) return;
    const body = latest.current.newText.trim();
    if (!body) return;
    sending.current = true;
    setComments((s) => ({ ...s, sending: true }));
    try {
      if (await ownChange(() => BackendApi.addComment(taskId, body))) setComments((s) => ({ ...s, newText: "" }));
    } finally {
      sending.current = false;
      setComments((s) => ({ ...s, sending: false }));
    }
  }, [taskId, ownChange, setComments]);

  const commentActions = {
    send: () => void sendComment(),
    saveEdit: () => {
      const { editId, editText } = latest.current;
      const body = editText.trim();
      if (!editId || !body) return;
      void ownChange(() => BackendApi.updateComment(editId, body)).then((ok) => {
        if (ok) setComments((s) => (s.editId === editId ? { ...s, editId: null } : s));
      });
    },
    confirmDelete: () => {
      const id = latest.current.confirmDeleteId;
      setComments((s) => ({ ...s, confirmDeleteId: null }));
      if (id) void ownChange(() => BackendApi.deleteComment(id));
    },
  };

  return { commentsState, commentActions, sendComment };
}
