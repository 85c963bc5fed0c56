// The tray icon in a real XEmbed tray host (trayer): a left click toggles the side panel, on the
// button's release, a double click toggles it twice, and the icon's tooltip follows the counters.
// The tooltip's text itself cannot be read back from X (GTK's tooltip window carries only the
// program's name, and the status icon is not on the accessibility bus): its wording is covered by
// the native tray tests; here the tooltip is seen to show and to change with the counters.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { after, before, test } from "node:test";
import { promisify } from "node:util";
import { PRODUCT_NAME, startProgram } from "./lib/program.mjs";
import { clickAt, movePointer, outOfSight, rectOf, screenSize, workArea } from "./lib/desktop.mjs";
import { holdsFor, waitFor } from "./lib/wait.mjs";
import { shownTooltip, startTrayHost, trayIcon } from "./lib/tray.mjs";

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
