// A system tray on the test's display: Debian's trayer as the XEmbed tray host, the program's icon
// as trayer embeds it, and the tooltip window that GTK shows over it.
import { execFile, spawn } from "node:child_process";
import { appendFileSync } from "node:fs";
import { promisify } from "node:util";
import { geometryOf } from "./x11.mjs";
import { waitFor } from "./wait.mjs";

const run = promisify(execFile);

async function searchWindows(args) {
  try {
    const { stdout } = await run("xdotool", ["search", ...args]);
    return stdout.split("\n").filter(Boolean).map(Number);
  } catch (e) {
    if (e.code === 1) return [];  // nothing matches
    throw e;
  }
}

const trayerWindows = () => searchWindows(["--class", "^trayer$"]);

/**
 * Starts trayer docked at the bottom edge, reserving its strip of the screen (so the work area is
 * smaller than the screen), and waits for its window. stop() ends it. Its process group is noted
 * for the runner, which ends it also when the test process dies first.
 */
export async function startTrayHost({ height = 24 } = {}) {
  const child = spawn(
    "trayer",
    ["--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", String(height),
     "--SetDockType", "true", "--SetPartialStrut", "true"],
    { detached: true, stdio: "ignore" },
  );
  if (process.env.VODED_E2E_WORK) appendFileSync(`${process.env.VODED_E2E_WORK}/process-groups`, `${child.pid}\n`);
  const stop = async () => {
    try {
      process.kill(-child.pid, "SIGTERM");
    } catch {
      // ended already
    }
  };
  try {
    await waitFor(trayerWindows, (ids) => ids.length > 0, { timeoutMs: 10000, what: "trayer's window" });
  } catch (e) {
    await stop();
    throw e;
  }
  return { stop };
}

// The geometry of the window titled `title` that trayer has embedded (the program's status icon:
// GTK titles its plug with the icon's title), waiting for it to be embedded and mapped.
export async function trayIcon(title, { timeoutMs = 10000 } = {}) {
  const find = async () => {
    for (const host of await trayerWindows()) {
      const { stdout } = await run("xwininfo", ["-id", String(host), "-tree"]);
      for (const m of stdout.matchAll(/^\s*(0x[0-9a-f]+) "([^"]*)"/gm)) {
        if (m[2] !== title) continue;
        const g = await geometryOf(Number(m[1]));
        if (g.mapped && g.width > 1 && g.height > 1) return g;
      }
    }
    return null;
  };
  return waitFor(find, (g) => g !== null, { timeoutMs, what: `the tray icon "${title}" embedded in trayer` });
}

// The geometry of a mapped window of the process `pid` whose window type is `type` (the end of
// its _NET_WM_WINDOW_TYPE atom), or null when none shows.
async function shownWindowOfType(pid, type) {
  for (const id of await searchWindows(["--onlyvisible", "--name", ".*"])) {
    let props;
    try {
      ({ stdout: props } = await run("xprop", ["-id", String(id), "_NET_WM_WINDOW_TYPE", "_NET_WM_PID"]));
    } catch {
      continue;  // gone meanwhile
    }
    if (!new RegExp(`_NET_WM_WINDOW_TYPE_${type}\\b`).test(props)) continue;
    if (Number(props.match(/_NET_WM_PID\(CARDINAL\) = (\d+)/)?.[1]) !== pid) continue;
    const g = await geometryOf(id);
    if (g.mapped) return g;
  }
  return null;
}

// The geometry of a mapped tooltip window of the process `pid`, or null when none shows.
export const shownTooltip = (pid) => shownWindowOfType(pid, "TOOLTIP");

// The geometry of the tray icon's menu of the process `pid` while it is open, or null. GTK maps
// the menu once it holds the pointer and keyboard grab, so keys pressed then reach the menu.
export const shownMenu = (pid) => shownWindowOfType(pid, "POPUP_MENU");
