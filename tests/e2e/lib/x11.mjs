// The native windows as the X server has them, read with xdotool and xwininfo on the test's
// display (DISPLAY comes from xvfb-run).
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { waitFor } from "./wait.mjs";

const run = promisify(execFile);

// xwininfo and xprop end with code 1 and an "X Error" line for a window that went away or lost
// its frame while they read it.
const isXError = (e) => e.code === 1 && /X Error|Bad ?Window|BadDrawable/.test(e.stderr ?? e.message);

// X window ids whose title matches the regular expression (xdotool's syntax), optionally only
// those of one process; [] when there are none.
export async function findWindows(namePattern, { pid } = {}) {
  const args = ["search"];
  if (pid) args.push("--pid", String(pid));
  args.push("--name", namePattern);
  try {
    const { stdout } = await run("xdotool", args);
    return stdout.split("\n").filter(Boolean).map(Number);
  } catch (e) {
    // xdotool ends with code 1 when nothing matches.
    if (e.code === 1) return [];
    throw e;
  }
}

// { id, x, y, width, height, mapped } of one X window: the position is the absolute position of
// the window's own area (without a window manager's frame), in physical pixels.
export async function geometryOf(id) {
  const { stdout } = await run("xwininfo", ["-id", String(id)]);
  const field = (label) => {
    const m = stdout.match(new RegExp(`${label}:\\s+(-?\\d+)`));
    if (!m) throw new Error(`xwininfo gave no ${label} for window ${id}:\n${stdout}`);
    return Number(m[1]);
  };
  const state = stdout.match(/Map State:\s+(\w+)/);
  return {
    id,
    x: field("Absolute upper-left X"),
    y: field("Absolute upper-left Y"),
    width: field("Width"),
    height: field("Height"),
    mapped: state ? state[1] === "IsViewable" : false,
  };
}

// True for a window of the program's own (GTK gives each a window type); GDK's hidden client
// leader and the tray icon's embedded window carry the program's title too, but no type, and the
// web view's tooltips and list pop-ups are typed as such.
async function isProgramWindow(id) {
  let stdout;
  try {
    ({ stdout } = await run("xprop", ["-id", String(id), "_NET_WM_WINDOW_TYPE"]));
  } catch (e) {
    if (isXError(e)) return false;  // gone since the search
    throw e;
  }
  return /_NET_WM_WINDOW_TYPE\(ATOM\) =/.test(stdout) && !/_TOOLTIP|_POPUP_MENU|_DROPDOWN_MENU|_COMBO/.test(stdout);
}

// The xdotool pattern that matches exactly this title.
export const titlePattern = (title) => `^${title.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`;

// The geometry of the one program window with this exact title, waiting up to timeoutMs for it
// to appear.
export async function windowGeometry(title, { pid, timeoutMs = 10000 } = {}) {
  const pattern = titlePattern(title);
  const read = async () => {
    const ids = [];
    for (const id of await findWindows(pattern, { pid })) if (await isProgramWindow(id)) ids.push(id);
    // A window found by the search may be gone a moment later (GTK makes and drops its tooltip
    // windows as the pointer moves), or be re-framed by the window manager while it is read (a
    // panel that parks): such a read counts as not there, and the next read sees it settled.
    const found = [];
    for (const id of ids) {
      try {
        found.push(await geometryOf(id));
      } catch (e) {
        if (!isXError(e)) throw e;
      }
    }
    if (found.length > 1) throw new Error(`${found.length} windows are titled "${title}": ${JSON.stringify(found)}`);
    return found.length === 1 ? found[0] : null;
  };
  return waitFor(read, (g) => g !== null, { timeoutMs, intervalMs: 100, what: `a window titled "${title}"` });
}

// Puts the pointer in the middle of the screen: away from the edges where the side panel shows,
// whatever an earlier test file left it at.
export async function centerPointer() {
  const { stdout } = await run("xdotool", ["getdisplaygeometry"]);
  const [width, height] = stdout.trim().split(/\s+/).map(Number);
  await run("xdotool", ["mousemove", String(Math.floor(width / 2)), String(Math.floor(height / 2))]);
}
