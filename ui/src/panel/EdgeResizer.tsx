// The strip on the panel's inner side that drags its width. Intermediate widths go to the native
// side at most once per animation frame and are not stored; the release stores the final one.
import { useContext, useEffect, useRef, type PointerEvent as ReactPointerEvent } from "react";
import { BackendApi } from "../api/backend";
import { dragWidth } from "./menuLogic";
import { PanelOpsContext } from "./PanelOps";

interface Drag {
  startX: number;
  startWidth: number;
  edge: "left" | "right";
}

export interface EdgeResizerProps {
  width: number | undefined;
  edge: string | undefined;
  /** The stored width after a release, for the panel's copy of the settings. */
  onWidth: (width: number) => void;
}

export function EdgeResizer(p: EdgeResizerProps) {
  const ops = useContext(PanelOpsContext)!;
  const drag = useRef<Drag | null>(null);
  const frame = useRef<number | null>(null);

  useEffect(
    () => () => {
      if (frame.current !== null) cancelAnimationFrame(frame.current);
    },
    [],
  );

  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    e.preventDefault();
    drag.current = {
      startX: e.screenX,
      startWidth: typeof p.width === "number" ? p.width : 380,
      edge: p.edge === "left" ? "left" : "right",
    };
    try {
      e.currentTarget.setPointerCapture(e.pointerId);
    } catch {
      // A pointer that is already gone cannot be captured; the drag still ends on its release.
    }
    BackendApi.panelDrag(true).catch(() => {});
  };

  const onPointerMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || frame.current !== null) return;
    const width = dragWidth(d.startWidth, d.startX, e.screenX, d.edge);
    frame.current = requestAnimationFrame(() => {
      frame.current = null;
      BackendApi.resizePanel(width, false).catch(() => {});
    });
  };

  const onPointerEnd = (e: ReactPointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    drag.current = null;
    if (frame.current !== null) {
      cancelAnimationFrame(frame.current);
      frame.current = null;
    }
    if (e.currentTarget.hasPointerCapture?.(e.pointerId)) e.currentTarget.releasePointerCapture(e.pointerId);
    BackendApi.panelDrag(false).catch(() => {});
    if (!d) return;
    const width = dragWidth(d.startWidth, d.startX, e.screenX, d.edge);
    p.onWidth(width);
    BackendApi.resizePanel(width, true).catch(ops.showError);
  };

  return (
    <div
      className="edge-resizer"
      title="Изменить ширину"
      data-testid="edge-resizer"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerEnd}
      onPointerCancel={onPointerEnd}
    />
  );
}
