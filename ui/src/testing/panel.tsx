// The panel around a component under test: recording panel operations and the real menu state.
import type { ReactNode } from "react";
import { vi } from "vitest";
import { PanelOpsContext, type ConfirmRequest, type PanelOps } from "../panel/PanelOps";
import type { Toast } from "../panel/PanelParts";
import { usePanelMenus, type PanelMenus } from "../panel/menuState";

export interface RecordingOps extends PanelOps {
  toasts: Toast[];
  errors: unknown[];
  confirms: ConfirmRequest[];
}

export function recordingOps(): RecordingOps {
  const ops: RecordingOps = {
    toasts: [],
    errors: [],
    confirms: [],
    reloadList: vi.fn(async () => undefined),
    openTask: vi.fn(),
    toggleCompletion: vi.fn(async () => {}),
    togglePinned: vi.fn(async () => {}),
    closePopups: vi.fn(),
    showToast: (toast) => void ops.toasts.push(toast),
    showError: (error) => void ops.errors.push(error),
    requestConfirm: (request) => void ops.confirms.push(request),
    lastGroupId: null,
    setLastGroupId: vi.fn(),
  };
  return ops;
}

/** Renders `children(menus)` with the panel's menu state and `ops` in the context. */
export function WithPanel({ ops, children }: { ops: PanelOps; children: (menus: PanelMenus) => ReactNode }) {
  const menus = usePanelMenus();
  return <PanelOpsContext.Provider value={ops}>{children(menus)}</PanelOpsContext.Provider>;
}
