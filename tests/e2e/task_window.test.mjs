// Task windows in the real program: opening a task from the panel's page builds a window of its
// own labelled task-<id>, which shows once its page reports ready, and which closes through the
// page's own path, leaving its place and size saved for the next open.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import path from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";
import { PRODUCT_NAME, startProgram } from "./lib/program.mjs";
import { waitFor } from "./lib/wait.mjs";
import { findWindows, geometryOf } from "./lib/x11.mjs";

const TASK_TITLE_PATTERN = `^Задача — ${PRODUCT_NAME}$`;

let app;
before(async () => {
  app = await startProgram();
});
after(async () => {
  await app?.stop();
});

// Polls `check` until it answers something other than null; answers that.
const poll = (check, what) => waitFor(check, (value) => value !== null, { timeoutMs: 10000, intervalMs: 100, what });

// The program keeps the database open in WAL mode; a second reader sees every committed write.
async function setting(key) {
  const db = path.join(app.dirs.data, "brenvo-voded.db");
  const { stdout } = await promisify(execFile)("sqlite3", [db, `SELECT value FROM settings WHERE key = '${key}'`]);
  return stdout.trim() ? JSON.parse(stdout) : null;
}

// The current window's rectangle once it has left the place where a hidden window renders
// (far off every monitor) for its place on screen. The driver answers GTK's own idea of the place,
// which holds from the moment the program asks for it; the window is there only once the X server
// has it mapped at that place (on a busy machine the window manager maps it a moment later, and a
// close before that saved 0,0). The X window is picked by place and size, since more than one of
// the program's X windows can carry the task title.
async function placed(what) {
  return poll(async () => {
    const rect = await app.driver.manage().window().getRect();
    if (rect.x <= -10000 || rect.y <= -10000) return null;
    for (const id of await findWindows(TASK_TITLE_PATTERN, { pid: app.programPid() ?? undefined })) {
      const real = await geometryOf(id);
      if (real.mapped && real.x === rect.x && real.y === rect.y && real.width === rect.width) return rect;
    }
    return null;
  }, what);
}

async function labels() {
  const found = [];
  const current = await app.driver.getWindowHandle().catch(() => null);
  for (const handle of await app.driver.getAllWindowHandles()) {
    try {
      await app.driver.switchTo().window(handle);
      found.push(await app.driver.executeScript("return window.__VODED__ ? window.__VODED__.label : null;"));
    } catch {
      // closed meanwhile
    }
  }
  if (current) await app.driver.switchTo().window(current).catch(() => {});
  return found;
}

test("a task opened from the panel gets its window, which saves its bounds when its page closes it", async () => {
  const { ok: task, err } = await app.invoke("task_create", { title: "Окно задачи" });
  assert.equal(err, undefined);
  const label = `task-${task.id}`;

  // The call settles once the window exists.
  assert.deepEqual(await app.invoke("task_window_open", { id: task.id }), { ok: null });
  await app.switchToWindow(label);
  // The card reports ready once it has drawn; the test does it for the page here so that it does
  // not depend on what the card shows.
  assert.deepEqual(await app.invoke("task_window_ready"), { ok: null });
  const shown = await placed("the task window to show");
  assert.equal(shown.width, 760);
  assert.equal(shown.height, 640);

  // Opening it again brings the same window forward: still one window with the label.
  await app.switchToWindow("main");
  assert.deepEqual(await app.invoke("task_window_open", { id: task.id }), { ok: null });
  assert.equal((await labels()).filter((l) => l === label).length, 1);

  // The window is gone before its answer could reach the page, so the call is not awaited.
  await app.switchToWindow(label);
  await app.closeWindowFromPage('window.__VODED__.invoke("task_window_close", {});');
  assert.ok(!(await labels()).includes(label));

  const own = await poll(() => setting(`task_window_bounds:${task.id}`), "the saved bounds");
  assert.deepEqual(Object.keys(own), ["x", "y", "width", "height"]);
  assert.deepEqual(own, { x: shown.x, y: shown.y, width: 760, height: 640 });
  assert.deepEqual(await setting("task_window_bounds"), own);

  // The next open takes the saved size again, and the open history holds the task.
  assert.deepEqual(await app.invoke("task_window_open", { id: task.id }), { ok: null });
  await app.switchToWindow(label);
  assert.deepEqual(await app.invoke("task_window_ready"), { ok: null });
  const again = await placed("the reopened task window to show");
  assert.deepEqual(again, { x: own.x, y: own.y, width: 760, height: 640 });
  await app.switchToWindow("main");
  const { ok: history } = await app.invoke("voded_open_history", {});
  assert.deepEqual(history.map((h) => h.taskId), [task.id]);
});
