import { useEffect, useRef } from "react";

export interface ConfirmDialogProps {
  open: boolean;
  /** The heading, also the dialog's accessible label. */
  title: string;
  /** Left out when empty. */
  message?: string;
  confirmLabel?: string;
  cancelLabel?: string;
  /** A third button, drawn only when both are given. */
  extraLabel?: string;
  onExtra?: () => void;
  /** The confirm button is styled as destructive. */
  danger?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

/**
 * A modal confirmation. It never closes itself: each button only calls its action, and the owner
 * closes the dialog by passing `open` false.
 */
export function ConfirmDialog({
  open,
  title,
  message,
  confirmLabel = "Удалить",
  cancelLabel = "Отмена",
  extraLabel,
  onExtra,
  danger = true,
  onConfirm,
  onCancel,
}: ConfirmDialogProps) {
  const confirmButton = useRef<HTMLButtonElement>(null);
  // Escape calls the owner's current handler, not the one of the render that opened the dialog.
  const cancel = useRef(onCancel);
  useEffect(() => {
    cancel.current = onCancel;
  });

  useEffect(() => {
    if (!open) return;
    // On the window, so Escape cancels wherever the focus is.
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      cancel.current();
    };
    window.addEventListener("keydown", onKey);
    // After the opening render has settled, or the element that opened the dialog keeps the focus.
    const focusTimer = window.setTimeout(() => confirmButton.current?.focus(), 30);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.clearTimeout(focusTimer);
    };
  }, [open]);

  if (!open) return null;
  return (
    <div className="confirm-backdrop" onMouseDown={() => onCancel()}>
      <div
        className="confirm-dialog"
        role="dialog"
        aria-modal="true"
        aria-label={title}
        onMouseDown={(e) => e.stopPropagation()}
      >
        <h2 className="confirm-title">{title}</h2>
        {message ? <p className="confirm-text">{message}</p> : null}
        <div className="confirm-actions">
          {extraLabel && onExtra ? (
            <button type="button" className="ghost" onClick={() => onExtra()}>
              {extraLabel}
            </button>
          ) : null}
          <button type="button" className="ghost" onClick={() => onCancel()}>
            {cancelLabel}
          </button>
          <button
            type="button"
            ref={confirmButton}
            className={danger ? "danger" : "primary"}
            onClick={() => onConfirm()}
          >
            {confirmLabel}
          </button>
        </div>
      </div>
    </div>
  );
}
