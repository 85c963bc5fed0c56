// The side panel's task list as its user sees it: list modes, completing from a row, search in the
// content, the group filter with its stored context across a restart, and reloads on task-changed.
import assert from "node:assert/strict";
import { copyFile, mkdtemp, rm } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { startProgram } from "./lib/program.mjs";
import { click, dateKey, dotCounts, drawnColours, exists, ok, showPanel, textOf, waitUntil } from "./lib/page.mjs";
import { contrast } from "./lib/png.mjs";
import { holdsFor, sameAs, waitFor } from "./lib/wait.mjs";

let app;
before(async () => {
  app = await startProgram();
  await showPanel(app);
});
after(async () => {
  await app?.stop();
});


// The rows on screen as "title" or "title (done)", in display order.
function shownRows() {
  return app.driver.executeScript(
    `return [...document.querySelectorAll('[data-testid="task-row"]')].map((r) =>
       r.querySelector('[data-testid="row-title"]').textContent + (r.dataset.status === "done" ? " (done)" : ""));`,
  );
}

const waitForRows = (expected, what) => waitFor(shownRows, sameAs(expected), { what: `${what}: the rows ${JSON.stringify(expected)}` });

async function chooseMode(mode) {
  await click(app, '[data-testid="mode-filter"]');
  await click(app, `[data-testid="mode-option-${mode}"]`);
}

const waitForText = (css, expected, what) =>
  waitUntil(app, () => textOf(app, css), sameAs(expected), `${what}: ${css} reading ${JSON.stringify(expected)}`, {
    shot: "panel-list-failure",
  });

function reloads() {
  return app.driver.executeScript(`return Number(document.querySelector('[data-testid="panel-shell"]').dataset.reloads);`);
}

test("tasks created through commands appear in the list modes that hold them", async () => {
  await ok(app, "task_create", { title: "Просроченная", dueDate: dateKey(-2), priority: 3 });
  await ok(app, "task_create", { title: "Сегодняшняя", dueDate: dateKey(0) });
  await ok(app, "task_create", { title: "Завтрашняя", dueDate: dateKey(1) });
  await ok(app, "task_create", { title: "Без срока" });

  const cases = [
    { mode: "overdue", rows: ["Просроченная"] },
    // The day's modes also hold the tasks without a due date.
    { mode: "today", rows: ["Сегодняшняя", "Без срока"] },
    // Higher priority first, then the earlier due date, then no due date.
    { mode: "todayAndEarlier", rows: ["Просроченная", "Сегодняшняя", "Без срока"] },
    { mode: "tomorrow", rows: ["Завтрашняя"] },
    { mode: "noDue", rows: ["Без срока"] },
    { mode: "allActive", rows: ["Просроченная", "Сегодняшняя", "Завтрашняя", "Без срока"] },
  ];
  for (const c of cases) {
    await chooseMode(c.mode);
    await waitForRows(c.rows, `mode ${c.mode}`);
  }
  const counters = await textOf(app, '[data-testid="counters"]');
  assert.match(counters, /4 активных/);
  assert.match(counters, /1 на сегодня/);
  assert.deepEqual((await ok(app, "settings_get")).modes, ["allActive"]);
  await app.screenshot("panel-list-all-active");
});

test("completing a task from its row keeps it as a done row until the filter changes", async () => {
  // The overdue mode no longer returns a task once it is done.
  await chooseMode("overdue");
  await waitForRows(["Просроченная"], "before completing");
  const complete = () => click(app, '[data-testid="task-row"] [data-testid="row-checkbox"]');
  await complete();
  await waitForRows(["Просроченная (done)"], "after completing");
  assert.equal(await textOf(app, '[data-testid="toast-text"]'), "Выполнено");
  assert.deepEqual(await ok(app, "voded_list", { mode: "overdue" }), []);

  // "Вернуть" in the toast makes it active again.
  await click(app, '[data-testid="toast-action"]');
  await waitForRows(["Просроченная"], "after Вернуть");
  assert.equal((await ok(app, "voded_list", { mode: "overdue" }))[0]?.status, "active");

  await complete();
  await waitForRows(["Просроченная (done)"], "completed again");
  // A change of the filter lets the kept row go; the completed mode has it.
  await chooseMode("completed");
  await waitForRows(["Просроченная (done)"], "mode completed");
  await chooseMode("overdue");
  await waitForRows([], "back on overdue");
});

test("search finds a task by a word of its content, whatever the mode", async () => {
  await ok(app, "task_create", { title: "Закупка", content: "купить кориандр и тмин" });
  await chooseMode("overdue");
  await click(app, '[data-testid="search-button"]');
  const field = await app.driver.findElement(By.css('[data-testid="search-input"]'));
  await field.sendKeys("кориандр");
  await waitForRows(["Закупка"], "search for a word of the content");
  await click(app, '[aria-label="Очистить и закрыть поиск"]');
  await waitForRows([], "after the search is cleared");
});

test("the search field shows one clear button, the page's own beside the key hint", async () => {
  await click(app, '[data-testid="search-button"]');
  try {
    await app.driver.findElement(By.css('[data-testid="search-input"]')).sendKeys("ab");
    const buttons = await app.driver.executeScript(
      `return [...document.querySelectorAll(".search button")].map((b) => b.getAttribute("aria-label"));`,
    );
    assert.deepEqual(buttons, ["Очистить и закрыть поиск"]);
    // The web view draws a clear button of its own at the right end of a search input holding
    // text: that end of the field, far from the short text, stays its plain background.
    const { background, ink } = await drawnColours(app, '[data-testid="search-input"]', "search-field", {
      area: ({ x, y, width, height }) => ({ x: x + width - 24, y: y + 2, width: 22, height: height - 4 }),
      accept: ({ background, ink }) => contrast(background, ink) < 1.5,
    });
    assert.ok(contrast(background, ink) < 1.5, `the field's right end shows ${ink} on ${background}`);
  } finally {
    await click(app, '[aria-label="Очистить и закрыть поиск"]');
    await waitFor(() => exists(app, '[data-testid="search-input"]'), (there) => !there, { what: "the field closing" });
  }
});

test("task-changed from another page reloads the list, the panel's own does not", async () => {
  await chooseMode("noDue");
  await waitForRows(["Без срока", "Закупка"], "mode noDue");
  await ok(app, "task_create", { title: "Из окна задачи" });
  const before = await reloads();

  assert.deepEqual(await app.emit("task-changed", { taskId: "x", source: "list" }), { ok: null });
  await holdsFor(reloads, sameAs(before), { forMs: 800, what: "no reload for the panel's own change" });
  assert.deepEqual(await shownRows(), ["Без срока", "Закупка"]);

  assert.deepEqual(await app.emit("task-changed", { taskId: "x", source: "card-abc-1" }), { ok: null });
  await waitForRows(["Без срока", "Закупка", "Из окна задачи"], "after a card's task-changed");

  // The native side's recurrence pass sends the event without payload.
  await ok(app, "task_create", { title: "Повтор" });
  assert.deepEqual(await app.emit("task-changed", null), { ok: null });
  await waitForRows(["Без срока", "Закупка", "Из окна задачи", "Повтор"], "after a task-changed without payload");
});

test("the group filter narrows the list, takes a group made in its dropdown and is restored after a restart", async () => {
  const home = await ok(app, "group_create", { name: "Дом", color: "#2F9E44" });
  await ok(app, "task_create", { title: "Полить цветы", groupId: home.id });
  await chooseMode("allActive");
  await waitForRows(
    ["Сегодняшняя", "Завтрашняя", "Без срока", "Закупка", "Из окна задачи", "Повтор", "Полить цветы"],
    "all groups",
  );

  await click(app, '[data-testid="group-filter"]');
  await click(app, `[data-testid="group-option-${home.id}"]`);
  await waitForRows(["Полить цветы"], "group Дом alone");
  assert.deepEqual((await ok(app, "settings_get")).lastGroupFilter, [home.id]);

  // A group made in the dropdown becomes the filter at once and is not dropped for "all groups".
  await click(app, '[data-testid="group-filter"]');
  await app.driver.findElement(By.css('[data-testid="new-group-name"]')).sendKeys("Работа", Key.ENTER);
  const work = (await ok(app, "groups_list")).find((g) => g.name === "Работа");
  assert.ok(work, "the group was created");
  await waitForText('[data-testid="group-filter"]', "Работа", "the filter button names the new group");
  await waitForRows([], "the new group has no tasks");
  await waitFor(async () => (await ok(app, "settings_get")).lastGroupFilter, sameAs([work.id]), {
    what: "the new group stored as the filter",
  });

  await click(app, '[data-testid="group-filter"]');
  await click(app, `[data-testid="group-option-${home.id}"]`);
  await waitForRows(["Полить цветы"], "group Дом again");

  // The same data in a new run of the program: the stored context comes back.
  const keep = await mkdtemp(path.join(os.tmpdir(), "panel-list-"));
  try {
    const backup = await ok(app, "backup_create");
    await copyFile(backup, path.join(keep, "brenvo-voded.db"));
    await app.stop();
    app = await startProgram({
      beforeStart: (dirs) => copyFile(path.join(keep, "brenvo-voded.db"), path.join(dirs.data, "brenvo-voded.db")),
    });
  } finally {
    await rm(keep, { recursive: true, force: true });
  }
  await showPanel(app);
  await waitForRows(["Полить цветы"], "after the restart");
  assert.equal(await textOf(app, '[data-testid="group-filter"]'), "Дом");
  assert.equal(await textOf(app, '[data-testid="mode-filter"]'), "Все активные");
});

const waitForGone = (css, what) => waitFor(() => exists(app, css), (there) => !there, { what });

async function pressKeys(...keys) {
  await app.driver.actions().sendKeys(...keys).perform();
}

// The driver does not hold a modifier across a chord: press and release each key in turn.
async function ctrlF() {
  await app.driver.actions().keyDown(Key.CONTROL).keyDown("f").keyUp("f").keyUp(Key.CONTROL).perform();
}

test("the group check box of all groups keeps its dropdown open", async () => {
  await waitForText('[data-testid="group-filter"]', "Дом", "a single group is chosen");
  await click(app, '[data-testid="group-filter"]');
  await click(app, '[data-testid="group-dropdown"] input[aria-label="Все группы"]');
  await waitForText('[data-testid="group-filter"]', "Все группы", "the check box chose all groups");
  assert.equal(await exists(app, '[data-testid="group-dropdown"]'), true, "only the option's button closes the dropdown");
  await click(app, '[data-testid="group-filter"]');
  assert.equal(await exists(app, '[data-testid="group-dropdown"]'), false);
});

test("a tag made in the tag panel joins the tag filter at once", async () => {
  await click(app, '[data-testid="tag-button"]');
  await waitForText('[data-testid="tag-panel"] .tag-empty', "Тегов пока нет", "no tags yet");
  await app.driver.findElement(By.css('[data-testid="tag-panel"] input[aria-label="Новый тег"]')).sendKeys("Срочно", Key.ENTER);
  const tag = (await ok(app, "tags_list")).find((t) => t.name === "Срочно");
  assert.ok(tag, "the tag was created");
  assert.match(tag.color, /^#[0-9a-f]{6}$/, "the proposed colour is sent");
  await waitForText('[data-testid="tag-button"]', "Теги 1", "the tag button counts the new tag");
  await waitForRows([], "no task carries the new tag");
  assert.deepEqual(await dotCounts(app, '[data-testid="tag-panel"] .tag-chip'), [1], "one colour dot per chip");

  await click(app, `[data-testid="tag-chip-${tag.id}"]`);
  await waitForText('[data-testid="tag-button"]', "Теги", "the chip leaves the filter");
  await waitForRows(
    ["Сегодняшняя", "Завтрашняя", "Без срока", "Закупка", "Из окна задачи", "Повтор", "Полить цветы"],
    "without a tag filter",
  );
  await click(app, '[data-testid="tag-button"]');
  assert.equal(await exists(app, '[data-testid="tag-panel"]'), false);
});

test("Escape closes the search field and keeps its query; Ctrl+F brings the focus back; Escape then hides", async () => {
  await click(app, '[data-testid="search-button"]');
  await app.driver.findElement(By.css('[data-testid="search-input"]')).sendKeys("цветы");
  await waitForRows(["Полить цветы"], "search for a word of the title");

  await pressKeys(Key.ESCAPE);
  await waitForGone('[data-testid="search-input"]', "Escape closing the field");
  // A cleared query would reach the list after the search delay (200 ms).
  await holdsFor(shownRows, sameAs(["Полить цветы"]), { forMs: 400, what: "the query staying after Escape" });
  assert.equal(await exists(app, '[data-testid="search-button"].active'), true);

  // Ctrl+F opens the field with its text; pressed again while the field is open but unfocused, it
  // takes the focus back.
  const searchFocused = () =>
    app.driver.executeScript(`return document.activeElement?.dataset?.testid === "search-input";`);
  await ctrlF();
  await waitFor(searchFocused, Boolean, { what: "Ctrl+F opening and focusing the field" });
  assert.equal(await app.driver.executeScript(`return document.activeElement.value;`), "цветы");
  await app.driver.executeScript(`document.activeElement.blur();`);
  assert.equal(await searchFocused(), false);
  await ctrlF();
  await waitFor(searchFocused, Boolean, { what: "Ctrl+F focusing the field that is already open" });

  await pressKeys(Key.ESCAPE);
  await waitForGone('[data-testid="search-input"]', "Escape closing the field");
  assert.equal(await exists(app, ".panel-shell.slide-out"), false, "the first Escape only closes the field");
  await pressKeys(Key.ESCAPE);
  await waitFor(() => exists(app, ".panel-shell.slide-out"), Boolean, { what: "Escape with nothing open hiding the panel" });
  assert.deepEqual(await shownRows(), ["Полить цветы"], "hiding keeps the query");
});

test("a panel page that loads a long list shows no empty message before the rows arrive", async () => {
  for (let start = 0; start < 10000; start += 500) {
    const items = Array.from({ length: 500 }, (_, i) => ({ title: `Длинный список ${start + i}`, dueDate: dateKey() }));
    await ok(app, "voded_create_many", { items });
  }
  await app.driver.navigate().refresh();
  await app.waitForPanel();
  // Watched from inside the page, so a flash between two polls of the driver is seen too.
  const seen = await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const look = () => ({ empty: !!document.querySelector('[data-testid="empty-state"]'),
                          rows: document.querySelectorAll('[data-testid="task-row"]').length });
    const first = look();
    if (first.empty || first.rows > 0) return done(first);
    const watch = new MutationObserver(() => {
      const now = look();
      if (now.empty || now.rows > 0) { watch.disconnect(); done(now); }
    });
    watch.observe(document.body, { childList: true, subtree: true });`);
  assert.equal(seen.empty, false, "the empty message showed before the rows");
  assert.ok(seen.rows > 0);
});
