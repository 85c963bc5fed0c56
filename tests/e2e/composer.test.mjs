// Creating tasks from the side panel as its user does: the quick-add composer (typed into the field
// or started by typing anywhere in the list), the batch dialog, and a refusal of the native side
// shown as its own text.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { startProgram } from "./lib/program.mjs";
import { dotCounts, exists, ok, realClick, script, showPanel, textOf, waitUntil } from "./lib/page.mjs";
import { sameAs } from "./lib/wait.mjs";

let app;
before(async () => {
  app = await startProgram();
  await showPanel(app);
});
after(async () => {
  await app?.stop();
});

// Waits until `probe` answers `expected`; a screenshot of the panel when it does not.
const waitFor = (what, probe, expected) =>
  waitUntil(app, probe, sameAs(expected), what, { shot: `composer-failure-${what.replace(/\W+/g, "-")}` });

const shownTitles = () =>
  script(app, `return [...document.querySelectorAll('[data-testid="row-title"]')].map((r) => r.textContent);`);
const titleValue = () => script(app, `return document.querySelector('[data-testid="composer-title"]').value;`);
const element = (css) => app.driver.findElement(By.css(css));

test("a title typed into the composer and Enter creates a task that the list shows", async () => {
  // A tag made elsewhere: the composer's tag row shows its chip after the panel reloads.
  await ok(app, "tag_create", { name: "дом", color: "#3a8f5c" });
  await app.emit("task-changed", { taskId: "", source: "card-e2e" });
  const title = await element('[data-testid="composer-title"]');
  await title.click();
  await waitFor("expanded", () => exists(app, ".composer.expanded"), true);
  await waitFor("one colour dot on the tag chip", () => dotCounts(app, ".composer .tag-chip"), [1]);
  await app.screenshot("composer-expanded");
  await title.sendKeys("  Купить хлеб  ", Key.ENTER);

  await waitFor("rows after Enter", shownTitles, ["Купить хлеб"]);
  await waitFor("toast", () => textOf(app, '[data-testid="toast-text"]'), "Добавлено");
  const [task] = await ok(app, "voded_list", { mode: "allActive" });
  assert.equal(task.title, "Купить хлеб");
  // The entry starts over and the composer collapses.
  assert.equal(await titleValue(), "");
  assert.equal(await exists(app, ".composer.expanded"), false);
});

test("Shift+Enter breaks the title's line; the field grows up to 126 px, then scrolls, and Отмена empties it", async () => {
  // The title still has the focus from the last creation; focusing it anew expands the composer.
  await script(app, `document.activeElement?.blur();`);
  const title = await element('[data-testid="composer-title"]');
  await title.click();
  await waitFor("expanded", () => exists(app, ".composer.expanded"), true);
  const height = () => script(app, `return document.querySelector('[data-testid="composer-title"]').offsetHeight;`);
  const oneLine = await height();
  // The focused title takes the keys; Shift is held for the Enter alone.
  const lineBreak = (then) =>
    app.driver.actions().keyDown(Key.SHIFT).sendKeys(Key.ENTER).keyUp(Key.SHIFT).sendKeys(then).perform();
  await title.sendKeys("первая");
  await lineBreak("вторая");
  await waitFor("two lines", titleValue, "первая\nвторая");
  const twoLines = await height();
  assert.ok(twoLines > oneLine, `two lines ${twoLines} px, one line ${oneLine} px`);

  for (let i = 0; i < 10; i++) await lineBreak(`строка ${i}`);
  await waitFor("twelve lines", async () => (await titleValue()).split("\n").length, 12);
  assert.equal(await height(), 126);
  assert.ok(
    await script(app, `const el = document.querySelector('[data-testid="composer-title"]'); return el.scrollHeight > el.clientHeight;`),
  );
  // Nothing was created by the line breaks.
  assert.equal((await ok(app, "voded_list", { mode: "allActive" })).length, 1);

  await element('[data-testid="composer-cancel"]').click();
  assert.equal(await titleValue(), "");
  assert.equal(await exists(app, ".composer.expanded"), false);
  assert.equal(await height(), oneLine);
});

test("a letter typed with nothing focused starts a task in the composer", async () => {
  await script(app, `document.activeElement?.blur();`);
  await app.driver.actions().sendKeys("П").perform();
  await waitFor("first letter", titleValue, "П");
  await waitFor(
    "caret after the letter",
    () => script(app, `const el = document.activeElement; return el?.dataset.testid === "composer-title" && el.selectionStart;`),
    1,
  );
  await waitFor("expanded by typing", () => exists(app, ".composer.expanded"), true);
  // The caret moves to the end on the next frame; the rest of the title is typed after it.
  await app.driver.actions().sendKeys("олить цветы", Key.ENTER).perform();
  await waitFor("rows after typing", shownTitles, ["Купить хлеб", "Полить цветы"]);
  assert.equal(await exists(app, ".composer.expanded"), false);
});

test("three lines in the batch dialog create three tasks", async () => {
  await element('[aria-label="Добавить списком"]').click();
  const text = await element('[data-testid="batch-text"]');
  await text.sendKeys("- Первая", Key.ENTER, "   ", Key.ENTER, "• Вторая", Key.ENTER, "Третья");
  await element('[data-testid="batch-preview"]').click();
  await waitFor(
    "preview rows",
    () => script(app, `return [...document.querySelectorAll('[data-testid="batch-row"] .batch-title')].map((i) => i.value);`),
    ["Первая", "Вторая", "Третья"],
  );
  assert.equal(await textOf(app, '[data-testid="batch-count"]'), "3 задач");
  await app.screenshot("composer-batch-dialog");

  await element('[data-testid="batch-add"]').click();
  await waitFor("dialog closed", () => exists(app, '[data-testid="batch-dialog"]'), false);
  await waitFor("toast", () => textOf(app, '[data-testid="toast-text"]'), "Добавлено задач: 3");
  const titles = (await ok(app, "voded_list", { mode: "noDue" })).map((t) => t.title).sort();
  assert.deepEqual(titles, ["Вторая", "Первая", "Третья"]);
});

test("Из буфера with no text on the clipboard keeps the typed text and shows why in the banner", async () => {
  // Nothing on this display owns the clipboard: it holds no text, which is an error, not "".
  assert.deepEqual(await app.invoke("clipboard_read"), { err: "В буфере нет текста: буфер обмена пуст" });

  await element('[aria-label="Добавить списком"]').click();
  const text = await element('[data-testid="batch-text"]');
  await text.sendKeys("Набранная задача");
  await app.driver.findElement(By.xpath('//button[normalize-space()="Из буфера"]')).click();
  await waitFor(
    "banner",
    () => textOf(app, '[data-testid="error-banner"] span'),
    "Не удалось прочитать буфер: В буфере нет текста: буфер обмена пуст",
  );
  assert.equal(await script(app, `return document.querySelector('[data-testid="batch-text"]').value;`), "Набранная задача");
  // A frame for the banner to be painted in before the picture is taken.
  await script(app, "return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));");
  await app.screenshot("composer-batch-empty-clipboard");
  await app.driver.findElement(By.xpath('//button[normalize-space()="Отмена"]')).click();
  await waitFor("dialog closed", () => script(app, `return !!document.querySelector('[data-testid="batch-dialog"]');`), false);
});

test("a long batch's remove buttons take a real click at their centre, clear of the scroll bar", async () => {
  await element('[aria-label="Добавить списком"]').click();
  const lines = Array.from({ length: 12 }, (_, i) => `Строка ${i + 1}`);
  await element('[data-testid="batch-text"]').sendKeys(...lines.flatMap((l) => [l, Key.ENTER]));
  await element('[data-testid="batch-preview"]').click();
  const rowTitles = () =>
    script(app, `return [...document.querySelectorAll('[data-testid="batch-row"] .batch-title')].map((i) => i.value);`);
  await waitFor("preview rows", rowTitles, lines);
  assert.ok(
    await script(app, `const r = document.querySelector(".batch-rows"); return r.scrollHeight > r.clientHeight;`),
    "the rows area scrolls",
  );
  await realClick(app, '[data-testid="batch-row"]:nth-child(2) [aria-label="Убрать строку"]');
  await waitFor("the second row removed", rowTitles, lines.filter((l) => l !== "Строка 2"));
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitFor("dialog closed", () => script(app, `return !!document.querySelector('[data-testid="batch-dialog"]');`), false);
});

test("text dropped onto the list fills the composer; a task the mode does not show switches to all active", async () => {
  await element('[data-testid="mode-filter"]').click();
  await element('[data-testid="mode-option-tomorrow"]').click();
  await waitFor("tomorrow is empty", shownTitles, []);

  const dropped = "Купить молоко\nПозвонить маме\nПодготовить отчёт";
  await script(app,
    `const list = document.querySelector('[data-testid="task-list"]');
     const data = new DataTransfer();
     data.setData("text/plain", arguments[0]);
     const at = { bubbles: true, cancelable: true, dataTransfer: data };
     list.dispatchEvent(new DragEvent("dragenter", at));
     list.dispatchEvent(new DragEvent("dragover", at));
     list.dispatchEvent(new DragEvent("drop", at));`,
    dropped,
  );
  await waitFor("title from the drop", titleValue, "Купить молоко");
  assert.equal(
    await script(app, `return document.querySelector('[data-testid="composer-content"]').value;`),
    "Позвонить маме\nПодготовить отчёт",
  );
  assert.equal(await exists(app, '[data-testid="drop-overlay"]'), false);
  // Nothing is created before the user confirms.
  assert.equal((await ok(app, "voded_list", { mode: "allActive" })).length, 5);

  await element('[data-testid="composer-add"]').click();
  await waitFor("toast", () => textOf(app, '[data-testid="toast-text"]'), "Добавлено в «Все активные»");
  await waitFor("mode button", () => textOf(app, '[data-testid="mode-filter"]'), "Все активные");
  await waitFor("shown after the switch", async () => (await shownTitles()).includes("Купить молоко"), true);
});

test("a title the native side refuses shows its error text unchanged and keeps the entry", async () => {
  const long = "ж".repeat(501);
  const title = await element('[data-testid="composer-title"]');
  await title.click();
  await script(app,
    `const el = arguments[0];
     Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(el, arguments[1]);
     el.dispatchEvent(new Event("input", { bubbles: true }));`,
    title,
    long,
  );
  await title.sendKeys(Key.ENTER);
  await waitFor(
    "banner",
    () => textOf(app, '[data-testid="error-banner"] span'),
    "Название задачи должно быть от 1 до 500 символов",
  );
  assert.equal(await titleValue(), long);
  assert.equal((await ok(app, "voded_list", { mode: "allActive" })).length, 6);
});
