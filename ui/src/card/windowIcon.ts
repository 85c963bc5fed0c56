// The task window's taskbar icon: the title's initials on a rounded square in the priority's colour.
// Jobs run one after another on one chain, and only the newest requested icon is ever drawn.
import { DirectCalls, kTaskIconSize } from "../api/backend";
import { priorityStyle } from "../look/tables";

/** The first letters of the first two runs of letters and digits, upper-cased; "?" without any. */
export function iconInitials(title: string): string {
  const [first, second] = (title.match(/[\p{L}\p{N}]+/gu) ?? []).map((run) => Array.from(run));
  if (!first) return "?";
  const initials = second ? `${first[0]}${second[0]}` : first.slice(0, 2).join("");
  return initials.toUpperCase();
}

/** Dark text on light accents, white on dark ones, by relative luminance. */
export function iconTextColor(accent: string): string {
  const m = /^#([0-9a-fA-F]{6})$/.exec(accent);
  const rgb = m ? [0, 2, 4].map((i) => parseInt(m[1].slice(i, i + 2), 16)) : [76, 125, 240];
  const [r, g, b] = rgb.map((channel) => {
    const c = channel / 255;
    return c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
  });
  const luminance = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  return luminance > 0.32 ? "#1B1D21" : "#FFFFFF";
}

/** The icon's RGBA bytes, row by row from the top. */
export function drawWindowIcon(initials: string, fill: string, textColor: string): Uint8ClampedArray {
  const size = kTaskIconSize;
  const canvas = document.createElement("canvas");
  canvas.width = size;
  canvas.height = size;
  const ctx = canvas.getContext("2d", { willReadFrequently: true });
  if (!ctx) throw "Canvas is unavailable";
  ctx.beginPath();
  ctx.moveTo(16, 2);
  ctx.lineTo(48, 2);
  ctx.quadraticCurveTo(62, 2, 62, 16);
  ctx.lineTo(62, 48);
  ctx.quadraticCurveTo(62, 62, 48, 62);
  ctx.lineTo(16, 62);
  ctx.quadraticCurveTo(2, 62, 2, 48);
  ctx.lineTo(2, 16);
  ctx.quadraticCurveTo(2, 2, 16, 2);
  ctx.closePath();
  ctx.fillStyle = fill;
  ctx.fill();
  ctx.lineWidth = 1;
  ctx.strokeStyle = "rgba(0, 0, 0, 0.18)";
  ctx.stroke();
  ctx.fillStyle = textColor;
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  ctx.font = `700 ${initials.length > 1 ? 30 : 40}px "Segoe UI", "Arial", sans-serif`;
  ctx.fillText(initials, 32, 33);
  return ctx.getImageData(0, 0, size, size).data;
}

export interface IconDeps {
  draw: (initials: string, fill: string, textColor: string) => ArrayLike<number>;
  send: (rgba: ArrayLike<number>) => Promise<unknown>;
}

const kDefaultDeps: IconDeps = {
  draw: drawWindowIcon,
  send: (rgba) => DirectCalls.taskWindowSetIcon(rgba),
};

/** One page's icon queue; the page makes one and calls `update` whenever its task changes. */
export function makeWindowIcon(deps: IconDeps = kDefaultDeps) {
  let lastKey: string | null = null;
  let chain: Promise<void> = Promise.resolve();

  function update(title: string, priority: number): Promise<void> {
    const accent = priorityStyle(priority).accent;
    const initials = iconInitials(title);
    const key = `${initials}|${accent}`;
    if (key === lastKey) return chain;
    lastKey = key;
    chain = chain.then(async () => {
      if (lastKey !== key) return;
      try {
        await deps.send(deps.draw(initials, accent, iconTextColor(accent)));
      } catch {
        // Forgotten, so the next request for the same icon tries again.
        if (lastKey === key) lastKey = null;
      }
    });
    return chain;
  }

  return { update };
}

let pageIcon: ReturnType<typeof makeWindowIcon> | null = null;

/** The icon of this window, shared by the root and the card. */
export function updateWindowIcon(title: string, priority: number): Promise<void> {
  pageIcon ??= makeWindowIcon();
  return pageIcon.update(title, priority);
}
