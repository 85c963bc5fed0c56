// The global hot key, pressed as a person presses it (xdotool's key events through the X server):
// every combination the program accepts toggles the side panel, and one that cannot reach the
// program is refused when it is set, with the hot key before it still working.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";
import { buildDir, startProgram } from "./lib/program.mjs";
import { holdsFor, sameAs, waitFor } from "./lib/wait.mjs";

const run = promisify(execFile);
const CANNOT_ASSIGN = "Не удалось назначить комбинацию: ";
const STARTUP_LINE = "Не удалось зарегистрировать горячую клавишу: ";
const SERVER_TAKES_IT = "комбинация не доходит до программ: X-сервер переключает консоль";
const TAKEN = "комбинацию уже заняла другая программа";

let app;

before(async () => {
  // Stored before the start: a combination that the X server keeps for itself (the console switch).
  app = await startProgram({
    beforeStart: async (dirs) => {
      const runner = path.join(buildDir(), "voded-invoke");
      const child = execFile(runner, { env: { ...process.env, BRENVO_DATA_DIR: dirs.data } });
      child.stdin.end('{"cmd":"settings_set_hotkey","args":{"hotkey":"Ctrl+Alt+F1"}}\n');
      await new Promise((resolve, reject) => child.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`runner: ${code}`)))));
    },
  });
  await app.record("panel-shown");
  await app.record("panel-hide");
});
after(async () => {
  await app?.stop();
});

const counts = async () => ({
  shown: (await app.recorded("panel-shown")).length,
  hidden: (await app.recorded("panel-hide")).length,
});

// Presses the combination (xdotool's names) and waits for the panel to come, then presses it again
// and waits for it to go.
async function togglesThePanel(keys, what) {
  const before = await counts();
  await run("xdotool", ["key", "--clearmodifiers", keys]);
  await waitFor(counts, (c) => c.shown === before.shown + 1, { timeoutMs: 5000, what: `${what}: the panel shown by ${keys}` });
  await run("xdotool", ["key", "--clearmodifiers", keys]);
  await waitFor(counts, (c) => c.hidden === before.hidden + 1, { timeoutMs: 5000, what: `${what}: the panel hidden by ${keys}` });
  assert.deepEqual(await counts(), { shown: before.shown + 1, hidden: before.hidden + 1 }, what);
}

test("a stored combination that cannot reach the program is refused at start with one line on standard error", async () => {
  const lines = readFileSync(app.log, "utf8").split("\n").filter((l) => l.startsWith(STARTUP_LINE));
  assert.deepEqual(lines, [STARTUP_LINE + SERVER_TAKES_IT]);
  const before = await counts();
  await run("xdotool", ["key", "ctrl+alt+F1"]);
  await holdsFor(counts, sameAs(before), { forMs: 600, what: "the refused combination left the panel alone" });
});

test("each combination either toggles the panel when pressed or is refused, keeping the one before", async () => {
  // keys: what xdotool presses; refusal: the service's text when the combination is refused.
  const cases = [
    { hotkey: "Ctrl+Shift+K", keys: "ctrl+shift+k" },      // Shift with a letter yields the capital
    { hotkey: "Shift+Alt+K", keys: "shift+alt+k" },
    { hotkey: "Ctrl+Shift+5", keys: "ctrl+shift+5" },      // Shift with a digit yields %
    { hotkey: "Ctrl+Alt+Pause", keys: "ctrl+alt+Pause" },  // Ctrl with Pause yields Break
    { hotkey: "Ctrl+Alt+PrintScreen", keys: "ctrl+alt+Print" },  // Alt with Print yields Sys_Req
    { hotkey: "ctrl + alt + t", keys: "ctrl+alt+t" },
    { hotkey: "Shift+Tab", keys: "shift+Tab" },            // Shift with Tab yields ISO_Left_Tab
    { hotkey: "Win+F9", keys: "super+F9" },
    { hotkey: "F8", keys: "F8" },
    { hotkey: "Ctrl+Alt+F1", keys: "ctrl+alt+F1", refusal: SERVER_TAKES_IT },
    { hotkey: "alt+ctrl+f01", keys: "ctrl+alt+F1", refusal: SERVER_TAKES_IT },
    { hotkey: "Alt+F4", keys: "alt+F4", refusal: TAKEN },  // the window manager's
    { hotkey: "Alt+PrintScreen", keys: "alt+Print", refusal: TAKEN },
  ];
  let working = null;
  for (const c of cases) {
    const answer = await app.invoke("settings_set_hotkey", { hotkey: c.hotkey });
    if (c.refusal) {
      assert.deepEqual(answer, { err: CANNOT_ASSIGN + c.refusal }, c.hotkey);
      assert.equal((await app.invoke("settings_get")).ok.hotkey, working.hotkey, `${c.hotkey}: the stored text`);
      await togglesThePanel(working.keys, `${c.hotkey} refused, ${working.hotkey} still works`);
    } else {
      assert.deepEqual(answer, { ok: null }, c.hotkey);
      await togglesThePanel(c.keys, c.hotkey);
      working = c;
    }
  }
});

test("a hot key held down toggles the panel once", async () => {
  assert.deepEqual(await app.invoke("settings_set_hotkey", { hotkey: "Ctrl+Alt+T" }), { ok: null });
  const before = await counts();
  await run("xdotool", ["keydown", "ctrl+alt+t"]);
  try {
    // Well past the keyboard's repeat delay: the repeats must not toggle it back.
    await waitFor(counts, (c) => c.shown === before.shown + 1, { timeoutMs: 5000, what: "the panel shown by the held key" });
    await holdsFor(counts, sameAs({ shown: before.shown + 1, hidden: before.hidden }), {
      forMs: 1200,
      what: "one toggle while the key is held",
    });
  } finally {
    await run("xdotool", ["keyup", "ctrl+alt+t"]);
  }
  await holdsFor(counts, sameAs({ shown: before.shown + 1, hidden: before.hidden }), {
    forMs: 300,
    what: "one toggle after the key is let go",
  });
  await run("xdotool", ["key", "ctrl+alt+t"]);
  await waitFor(counts, (c) => c.hidden === before.hidden + 1, { timeoutMs: 5000, what: "the panel hidden after the hold" });
});
