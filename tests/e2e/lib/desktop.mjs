// The desktop around the program on the test's display: the pointer (moved and clicked with
// xdotool, as a user would), the root window's size and the window manager's work area.
import { execFile } from "node:child_process";
import { promisify } from "node:util";

const run = promisify(execFile);

// Moves the pointer to an absolute point. No --sync: xdotool would wait for ever when the pointer
// is already there; callers poll for the effect instead.
export async function movePointer(x, y) {
  await run("xdotool", ["mousemove", String(Math.round(x)), String(Math.round(y))]);
}

// Moves the pointer to a point and clicks there (button 1 = left).
export async function clickAt(x, y, button = 1) {
  await run("xdotool", ["mousemove", String(Math.round(x)), String(Math.round(y)), "click", String(button)]);
}

// { width, height } of the root window.
export async function screenSize() {
  const { stdout } = await run("xwininfo", ["-root"]);
  const field = (label) => Number(stdout.match(new RegExp(`${label}:\\s+(\\d+)`))[1]);
  return { width: field("Width"), height: field("Height") };
}

// { x, y, width, height } of the current desktop's work area as the window manager publishes it
// (_NET_WORKAREA: the screen less the struts of docks and panels); the whole screen when there is
// none.
export async function workArea() {
  const { stdout } = await run("xprop", ["-root", "-notype", "_NET_WORKAREA", "_NET_CURRENT_DESKTOP"]);
  const area = stdout.match(/_NET_WORKAREA\s*=\s*([\d,\s]+)/);
  if (!area) {
    const s = await screenSize();
    return { x: 0, y: 0, width: s.width, height: s.height };
  }
  const numbers = area[1].split(",").map((n) => Number(n.trim()));
  const desktop = Number(stdout.match(/_NET_CURRENT_DESKTOP\s*=\s*(\d+)/)?.[1] ?? 0);
  const [x, y, width, height] = numbers.slice(desktop * 4, desktop * 4 + 4);
  return { x, y, width, height };
}

// A window geometry's rectangle alone (without `mapped`), for comparing places and sizes.
export const rectOf = (g) => ({ x: g.x, y: g.y, width: g.width, height: g.height });

// Out of sight: not mapped, or no pixel of it on a screen of `screen`'s size.
export function outOfSight(g, screen) {
  return !g.mapped || g.x + g.width <= 0 || g.y + g.height <= 0 || g.x >= screen.width || g.y >= screen.height;
}

// Real key presses through the X server, as a person's keyboard makes them: they reach the window
// that has the input focus, and WebKit sees the events X gives it (Shift+Tab arrives as
// ISO_Left_Tab, for one), which WebDriver's synthetic keys do not show. Each key is an X keysym
// name; a combination joins them with "+" ("ctrl+s", "shift+Tab").
export async function pressKeys(...keys) {
  await run("xdotool", ["key", "--delay", "40", ...keys]);
}

// Types plain ASCII text key by key, `delayMs` apart.
export async function typeText(text, { delayMs = 40 } = {}) {
  await run("xdotool", ["type", "--delay", String(delayMs), "--", text]);
}
