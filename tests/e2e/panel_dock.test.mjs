// The side panel docked at a screen edge, on the real window manager: resting the pointer at the
// panel's edge slides window `main` in against it at the work area's full height, leaving it parks
// the window out of sight after the hide delay, a panel shown by the hot key waits for the pointer
// to have been inside, a pinned panel stays, a pop-up holds it (the bulk menu does not), and the
// edge can be changed.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { PRODUCT_NAME, startProgram } from "./lib/program.mjs";
import { By, Key } from "selenium-webdriver";
import { movePointer, outOfSight, pressKeys, rectOf, screenSize, workArea } from "./lib/desktop.mjs";
import { dateKey, exists, ok, realClick, script, waitUntil } from "./lib/page.mjs";
import { holdsFor, pause, sameAs, waitFor } from "./lib/wait.mjs";

const PANEL_WIDTH = 380;  // the stored default width, at scale 1
const HIDE_DELAY_MS = 200;  // the smallest delay the settings accept
const HOVER_POLL_MS = 120;
const PARK_DELAY_MS = 180;
const CROSSING_MS = 333;
// Hover poll 120 ms, hide delay, park 180 ms later: a few seconds are plenty for either move.
const SETTLE_MS = 5000;

let app;
let area;
let screen;

before(async () => {
  app = await startProgram();
  assert.deepEqual(await app.invoke("settings_set_auto_hide", { delayMs: HIDE_DELAY_MS, holdFocus: false }), { ok: null });
  area = await workArea();
  screen = await screenSize();
});
after(async () => {
  await app?.stop();
});

const middleY = () => area.y + Math.floor(area.height / 2);
// A point well away from both edges and from a docked panel.
const away = () => movePointer(area.x + Math.floor(area.width / 2), middleY());
const rightEdge = () => movePointer(area.x + area.width - 1, middleY());
const leftEdge = () => movePointer(area.x, middleY());

const panel = () => app.windowGeometry(PRODUCT_NAME);

// Only a panel that the pointer has been inside hides by itself once the pointer leaves, and the
// program looks at the pointer every 120 ms: a user rests there for a few of its looks. The page
// sees nothing of such a visit, so the rest is a pause.
const restInside = async (edge = "right") => {
  const x = edge === "left" ? area.x + Math.floor(PANEL_WIDTH / 2) : area.x + area.width - Math.floor(PANEL_WIDTH / 2);
  await movePointer(x, middleY());
  await pause(3 * HOVER_POLL_MS);
};

function docked(edge) {
  return {
    x: edge === "left" ? area.x : area.x + area.width - PANEL_WIDTH,
    y: area.y,
    width: PANEL_WIDTH,
    height: area.height,
  };
}


async function waitForDocked(edge, what) {
  const want = docked(edge);
  return waitFor(panel, (g) => g.mapped && JSON.stringify(rectOf(g)) === JSON.stringify(want), {
    timeoutMs: SETTLE_MS,
    what: `${what}: the panel against the ${edge} edge at ${JSON.stringify(want)}`,
  });
}

async function waitForParked(what) {
  return waitFor(panel, (g) => outOfSight(g, screen), { timeoutMs: SETTLE_MS, what: `${what}: the panel parked out of sight` });
}

test("the panel starts parked out of sight", async () => {
  await away();
  await waitForParked("at start");
});

test("resting the pointer at the right edge slides the panel in; leaving it parks it after the hide delay", async () => {
  await app.record("panel-shown");
  await app.record("panel-hide");
  await rightEdge();
  await waitForDocked("right", "pointer at the right edge");
  assert.equal((await app.recorded("panel-shown")).length, 1);

  await restInside();
  const left = Date.now();
  await away();
  await waitForParked("pointer moved away");
  // Leaving is noticed at a poll, the delay runs from there and the park follows 180 ms after the
  // hide: the window cannot be gone sooner than delay + park after the pointer left.
  const took = Date.now() - left;
  assert.ok(took >= HIDE_DELAY_MS + PARK_DELAY_MS, `the panel was parked ${took} ms after the pointer left`);
  assert.equal((await app.recorded("panel-hide")).length, 1);
});

test("a panel shown by the hot key stays while the pointer is elsewhere; crossed for a third of a second, it parks once the pointer has left", async () => {
  // A few rounds: a program that looked at the pointer only now and then would catch a crossing
  // by chance, now and then.
  for (let round = 1; round <= 3; ++round) {
    await away();
    await waitForParked(`round ${round}: before the hot key`);
    await pressKeys("ctrl+alt+t");
    await waitForDocked("right", `round ${round}: shown by the hot key`);
    if (round === 1) {
      // The pointer has not been inside: nothing starts the hide delay.
      await holdsFor(async () => rectOf(await panel()), sameAs(docked("right")), {
        forMs: 2 * (HIDE_DELAY_MS + PARK_DELAY_MS + 2 * HOVER_POLL_MS),
        what: "the panel shown by the hot key, with the pointer away",
      });
    }
    // A quick pass over the panel, as on the way to something behind it: long enough for a few of
    // the program's looks at the pointer, each of which must see it where it is.
    await movePointer(area.x + area.width - Math.floor(PANEL_WIDTH / 2), middleY());
    await pause(CROSSING_MS);
    await away();
    await waitForParked(`round ${round}: the pointer crossed the panel and left`);
  }
});

test("a pinned panel stays after the pointer leaves; unpinned, it hides again", async () => {
  await rightEdge();
  await waitForDocked("right", "pointer at the right edge");
  await restInside();
  assert.deepEqual(await app.invoke("panel_pin", { pinned: true }), { ok: null });
  try {
    await away();
    // Several times what an unpinned panel needs to hide and park (see the test above).
    await holdsFor(async () => rectOf(await panel()), sameAs(docked("right")), {
      forMs: 4 * (HIDE_DELAY_MS + PARK_DELAY_MS + 2 * HOVER_POLL_MS),
      what: "the pinned panel docked after the pointer left",
    });
  } finally {
    assert.deepEqual(await app.invoke("panel_pin", { pinned: false }), { ok: null });
  }
  await waitForParked("unpinned with the pointer away");
});

test("the row menu holds the panel while the pointer is away; the bulk menu lets it park", async () => {
  const tasks = [];
  for (const title of ["Держит панель", "Не держит панель"]) tasks.push(await ok(app, "task_create", { title, dueDate: dateKey() }));
  await app.emit("task-changed", { taskId: tasks[0].id, source: "card-e2e" });
  const rowCss = `[data-task-id="${tasks[0].id}"]`;
  const shownMenu = () => script(app, `return document.querySelector(".context-menu")?.dataset.testid ?? null;`);
  const showAndRest = async (what) => {
    await rightEdge();
    await waitForDocked("right", what);
    await restInside();
    await waitUntil(app, () => exists(app, rowCss), Boolean, "the row is shown");
  };

  await showAndRest("before the row menu");
  // A real right click: the driver's own ends with a left click, which would open the task.
  await realClick(app, `${rowCss} .row-meta`, { button: 3 });
  await waitUntil(app, shownMenu, (m) => m === "row-menu", "the row menu opened");
  await away();
  await holdsFor(async () => rectOf(await panel()), sameAs(docked("right")), {
    forMs: 4 * (HIDE_DELAY_MS + PARK_DELAY_MS + 2 * HOVER_POLL_MS),
    what: "the panel with the row menu open docked after the pointer left",
  });
  await pressKeys("Escape");
  await waitForParked("the row menu closed with the pointer away");

  await showAndRest("before the bulk menu");
  await app.driver.actions().keyDown(Key.CONTROL).click(await app.driver.findElement(By.css(rowCss))).keyUp(Key.CONTROL).perform();
  await app.driver.findElement(By.css('[data-testid="bulk-priority"]')).click();
  await waitUntil(app, shownMenu, (m) => m === "bulk-menu", "the bulk menu opened");
  await away();
  await waitForParked("the bulk menu open with the pointer away");
});

test("with the edge set to left the panel docks at the left edge; a shown panel moves with a change of edge", async () => {
  assert.deepEqual(await app.invoke("settings_set_edge", { edge: "left" }), { ok: null });
  try {
    await leftEdge();
    await waitForDocked("left", "pointer at the left edge");
    await restInside("left");

    // A change of edge re-places the shown panel at once; the pointer's visit still counts, so
    // once unpinned the panel hides with the pointer away from it.
    assert.deepEqual(await app.invoke("panel_pin", { pinned: true }), { ok: null });
    assert.deepEqual(await app.invoke("settings_set_edge", { edge: "right" }), { ok: null });
    await waitForDocked("right", "edge changed to right while shown");
    assert.deepEqual(await app.invoke("panel_pin", { pinned: false }), { ok: null });
    await away();
    await waitForParked("unpinned with the pointer away");
  } finally {
    await app.invoke("panel_pin", { pinned: false });
    await app.invoke("settings_set_edge", { edge: "right" });
  }
});
