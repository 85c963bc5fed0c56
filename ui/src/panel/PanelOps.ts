// The operations of the panel that its pop-ups and sheets (composer, row and bulk menus,
// checklist pop-up, sheets) call: the panel provides them, those components read them from the
// context instead of taking each one as a prop.
import { createContext } from "react";
import type { Task } from "../api/types";
import type { Toast } from "./PanelParts";

/** A question the panel's confirmation dialog asks before it runs the action. */
export interface ConfirmRequest {
  title: string;
  message: string;
  confirmLabel: string;
  action: () => void | Promise<void>;
}

export interface PanelOps {
  /** Resolves to the new task list, or to nothing when the reload was superseded or failed. */
  reloadList: () => Promise<Task[] | undefined>;
  openTask: (id: string) => void;
  toggleCompletion: (task: Task) => Promise<void>;
  togglePinned: (task: Task) => Promise<void>;
  closePopups: () => void;
  showToast: (toast: Toast) => void;
  showError: (error: unknown) => void;
  requestConfirm: (request: ConfirmRequest) => void;
  lastGroupId: string | null;
  setLastGroupId: (id: string | null) => void;
}

export const PanelOpsContext = createContext<PanelOps | null>(null);
