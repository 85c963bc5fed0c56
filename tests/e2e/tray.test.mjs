// The tray icon in a real XEmbed tray host (trayer): a left click toggles the side panel, on the
// button's release, a double click toggles it twice, and the icon's tooltip follows the counters.
// The tooltip's text itself cannot be read back from X (GTK's tooltip window carries only the
// program's name, and the status icon is not on the accessibility bus): its wording is covered by
// the native tray tests; here the tooltip is seen to show and to change with the counters.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { chmodSync, copyFileSync, existsSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";
import { buildDir, PRODUCT_NAME, startProgram } from "./lib/program.mjs";
import { clickAt, movePointer, outOfSight, rectOf, screenSize, workArea } from "./lib/desktop.mjs";
import { holdsFor, waitFor } from "./lib/wait.mjs";
import { shownMenu, shownTooltip, startTrayHost, trayIcon } from "./lib/tray.mjs";
import { windowGeometry } from "./lib/x11.mjs";

const run = promisify(execFile);
const PANEL_WIDTH = 380;
const SETTLE_MS = 5000;

let host;
let app;
let icon;
let area;
let screen;

before(async () => {
  // The host runs first, so the icon is embedded as the program builds it.
  host = await startTrayHost();
  app = await startProgram();
  icon = await trayIcon(PRODUCT_NAME);
  area = await workArea();
  screen = await screenSize();
  await app.record("panel-shown");
  await app.record("panel-hide");
});
after(async () => {
  await app?.stop();
  await host?.stop();
});

const centre = (g) => ({ x: g.x + Math.floor(g.width / 2), y: g.y + Math.floor(g.height / 2) });
const panel = () => app.windowGeometry(PRODUCT_NAME);
const counts = async () => ({
  shown: (await app.recorded("panel-shown")).length,
  hidden: (await app.recorded("panel-hide")).length,
});

async function waitForShown(what) {
  // Against the right edge of the work area, which ends above trayer's strip at the bottom.
  const want = { x: area.x + area.width - PANEL_WIDTH, y: area.y, width: PANEL_WIDTH, height: area.height };
  return waitFor(panel, (g) => g.mapped && JSON.stringify(rectOf(g)) === JSON.stringify(want), {
    timeoutMs: SETTLE_MS,
    what: `${what}: the panel at ${JSON.stringify(want)}`,
  });
}

const waitForParked = (what) =>
  waitFor(panel, (g) => outOfSight(g, screen), { timeoutMs: SETTLE_MS, what: `${what}: the panel parked out of sight` });

test("the icon sits in the tray host, and the host's strip is kept out of the work area", async () => {
  assert.ok(icon.y >= area.y + area.height, `icon ${JSON.stringify(icon)} below the work area ${JSON.stringify(area)}`);
  assert.ok(area.height < screen.height, `work area ${JSON.stringify(area)} on a screen ${JSON.stringify(screen)}`);
  await waitForParked("at start");
});

test("a left click on the icon shows the panel when the button is released; a second click parks it", async () => {
  const at = centre(icon);
  const before = await counts();
  await movePointer(at.x, at.y);
  await run("xdotool", ["mousedown", "1"]);
  try {
    // Pressed, not yet released: the panel must not come. A show takes a few tens of milliseconds
    // (the release below brings it that fast), so this span would see one.
    await holdsFor(panel, (g) => outOfSight(g, screen), { forMs: 600, what: "the panel out of sight while pressed" });
    assert.deepEqual(await counts(), before);
  } finally {
    await run("xdotool", ["mouseup", "1"]);
  }
  await waitForShown("first click");
  assert.deepEqual(await counts(), { shown: before.shown + 1, hidden: before.hidden });

  await clickAt(at.x, at.y);
  await waitForParked("second click");
  assert.deepEqual(await counts(), { shown: before.shown + 1, hidden: before.hidden + 1 });
});

test("a double click toggles the panel twice: shown, then parked again", async () => {
  const at = centre(icon);
  const before = await counts();
  await movePointer(at.x, at.y);
  await run("xdotool", ["click", "--repeat", "2", "--delay", "80", "1"]);
  await waitFor(counts, (c) => c.hidden === before.hidden + 1, { timeoutMs: SETTLE_MS, what: "the hide of the second click" });
  assert.deepEqual(await counts(), { shown: before.shown + 1, hidden: before.hidden + 1 });
  await waitForParked("double click");
});

test("the tooltip shows over the icon and widens when tray_refresh brings a two-digit count", async () => {
  // Hovering brings GTK's tooltip window; moving away takes it down again.
  const hover = async () => {
    const at = centre(icon);
    await movePointer(at.x, at.y);
    return waitFor(() => shownTooltip(app.programPid()), (g) => g !== null, { timeoutMs: SETTLE_MS, what: "the tooltip over the icon" });
  };
  const leave = async () => {
    await movePointer(area.x + Math.floor(area.width / 2), area.y + Math.floor(area.height / 2));
    await waitFor(() => shownTooltip(app.programPid()), (g) => g === null, { timeoutMs: SETTLE_MS, what: "the tooltip going" });
  };

  // Start-up set "0 активных, 0 на сегодня".
  const none = await hover();
  await leave();

  for (let i = 1; i <= 10; ++i) {
    const { err } = await app.invoke("task_create", { title: `задача ${i}` });
    assert.equal(err, undefined);
  }
  // Created through commands, the tasks reach the tooltip only with the refresh the list also makes.
  assert.deepEqual(await app.invoke("tray_refresh"), { ok: null });

  // "10 активных, 0 на сегодня": one digit more than before, on the same line.
  const ten = await hover();
  await leave();
  assert.ok(ten.width > none.width, `tooltip ${ten.width} px wide with 10 tasks, ${none.width} px with none`);
  assert.equal(ten.height, none.height);
});

// ---- restart: the last tests of the file, since the WebDriver session ends with the old process ----

// Every process as /proc has it: { pid, ppid, state }.
function processes() {
  const out = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const [state, ppid] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      out.push({ pid: Number(entry), ppid: Number(ppid), state });
    } catch {
      // ended meanwhile
    }
  }
  return out;
}

// The running (not ended) programs of this data folder, started from the file that the kernel's
// link names `exe` (the program's file, or its old path and " (deleted)" once it is removed).
function programsOfDataFolder(exe = app.binary) {
  return processes().filter((p) => {
    if (p.state === "Z") return false;
    try {
      if (readlinkSync(`/proc/${p.pid}/exe`) !== exe) return false;
      return readFileSync(`/proc/${p.pid}/environ`, "utf8").split("\0").includes(`BRENVO_DATA_DIR=${app.dirs.data}`);
    } catch {
      return false;
    }
  });
}

// "Перезапустить" from the icon's menu of the program `pid`: a right click opens the menu; the
// restart entry is its last, so Up selects it and Return takes it.
async function restartFromTrayMenu(pid) {
  const at = centre(icon);
  await clickAt(at.x, at.y, 3);
  await waitFor(() => shownMenu(pid), (g) => g !== null, { timeoutMs: SETTLE_MS, what: "the tray menu open" });
  await run("xdotool", ["key", "Up"]);
  await run("xdotool", ["key", "Return"]);
}

const gone = (pid) => !processes().some((p) => p.pid === pid);

test("Перезапустить: a new program takes over; the old one ends and leaves no zombie; a start meanwhile is handed over; hot key and panel work", async () => {
  const old = app.programPid();
  const helpers = processes().filter((p) => p.ppid === old).map((p) => p.pid);
  assert.ok(helpers.length >= 1, "the old run has its web processes");

  await restartFromTrayMenu(old);
  // A second start right then: it finds the one running program and hands its start over.
  const env = {
    ...process.env, BRENVO_DATA_DIR: app.dirs.data, XDG_RUNTIME_DIR: app.dirs.runtime, XDG_CONFIG_HOME: app.dirs.config,
    XDG_CACHE_HOME: app.dirs.cache, XDG_DATA_HOME: app.dirs.share, NO_AT_BRIDGE: "1",
  };
  delete env.WEBKIT_INSPECTOR_SERVER;
  const second = await run(app.binary, [], { env, timeout: 10000 }).then(() => 0, (e) => e.code ?? e.signal);
  assert.equal(second, 0, "the second start ends at once");

  await waitFor(() => gone(old), (g) => g, { timeoutMs: 10000, what: `the old program ${old} gone, not a zombie` });
  for (const pid of helpers) assert.ok(gone(pid), `web process ${pid} of the old run left behind (${JSON.stringify(processes().find((p) => p.pid === pid))})`);

  const [fresh] = await waitFor(programsOfDataFolder, (ps) => ps.length === 1 && ps[0].pid !== old, {
    timeoutMs: 10000, what: "exactly one program for the data folder, a new one",
  });
  // Started from its own file (the search above) under the program's name, not through a link
  // named "exe": process lists, pgrep and window-manager rules find it by that name.
  const name = path.basename(app.binary);
  assert.equal(readFileSync(`/proc/${fresh.pid}/comm`, "utf8").trim(), name, "the new program's process name");
  assert.equal(readFileSync(`/proc/${fresh.pid}/cmdline`, "utf8").split("\0")[0], name, "the new program's argv[0]");
  // The new run's tray icon, and the hand-off of the second start: the panel shown.
  icon = await trayIcon(PRODUCT_NAME);
  // Null until the new run has built its panel.
  const panelOf = () => windowGeometry(PRODUCT_NAME, { pid: fresh.pid, timeoutMs: 0 }).catch(() => null);
  const shown = (g) => g && g.mapped && !outOfSight(g, screen) && g.x + g.width === area.x + area.width;
  const parked = (g) => g && outOfSight(g, screen);
  await waitFor(panelOf, shown, { timeoutMs: SETTLE_MS, what: "the panel shown by the handed-over start" });

  // The hot key of the new run toggles it.
  await run("xdotool", ["key", "ctrl+alt+t"]);
  await waitFor(panelOf, parked, { timeoutMs: SETTLE_MS, what: "the panel parked by the hot key" });
  await run("xdotool", ["key", "ctrl+alt+t"]);
  await waitFor(panelOf, shown, { timeoutMs: SETTLE_MS, what: "the panel shown by the hot key" });
  // And the tray icon too.
  const c = centre(icon);
  await clickAt(c.x, c.y);
  await waitFor(panelOf, parked, { timeoutMs: SETTLE_MS, what: "the panel parked by the tray icon" });

  assert.deepEqual(processes().filter((p) => p.state === "Z" && (p.ppid === fresh.pid || p.pid === old || helpers.includes(p.pid))), []);
  assert.equal(programsOfDataFolder().length, 1);
});

test("Перезапустить after the program's file was removed: start at login is refused, and a new program takes over, started through the kernel's link", async () => {
  // A copy of the program, started and then removed while it runs.
  await app.stop();
  const copy = path.join(mkdtempSync(path.join(process.env.VODED_E2E_WORK ?? os.tmpdir(), "removed-")), "brenvo-voded");
  copyFileSync(path.join(buildDir(), "brenvo-voded"), copy);
  chmodSync(copy, 0o755);
  app = await startProgram({ binary: copy });
  icon = await trayIcon(PRODUCT_NAME);
  const old = app.programPid();
  rmSync(copy);
  const removed = `${copy} (deleted)`;
  assert.deepEqual(programsOfDataFolder(removed).map((p) => p.pid), [old]);
  // Start at login is refused meanwhile: an entry would name the missing file.
  const { err } = await app.invoke("settings_set_autostart", { enabled: true });
  assert.match(err ?? "", /^Автозапуск не включён: файл программы удалён \(/);
  assert.ok(err.includes(copy), err);
  assert.equal(existsSync(path.join(app.dirs.config, "autostart", "brenvo-voded.desktop")), false);
  assert.equal((await app.invoke("settings_get")).ok.autostart, false);

  await restartFromTrayMenu(old);
  await waitFor(() => gone(old), (g) => g, { timeoutMs: 10000, what: `the old program ${old} gone` });
  const [fresh] = await waitFor(() => programsOfDataFolder(removed), (ps) => ps.length === 1 && ps[0].pid !== old, {
    timeoutMs: 10000, what: "exactly one program for the data folder, a new one, of the removed file",
  });
  // Its argv[0] still names the program; only the process name is the link's.
  assert.equal(readFileSync(`/proc/${fresh.pid}/cmdline`, "utf8").split("\0")[0], "brenvo-voded");

  // The new run works: its tray icon is there and its hot key shows the panel.
  icon = await trayIcon(PRODUCT_NAME);
  const panelOf = () => windowGeometry(PRODUCT_NAME, { pid: fresh.pid, timeoutMs: 0 }).catch(() => null);
  await waitFor(panelOf, (g) => g && outOfSight(g, screen), { timeoutMs: SETTLE_MS, what: "the new run's panel parked" });
  await run("xdotool", ["key", "ctrl+alt+t"]);
  await waitFor(panelOf, (g) => g && g.mapped && !outOfSight(g, screen), {
    timeoutMs: SETTLE_MS, what: "the new run's panel shown by the hot key",
  });
});
