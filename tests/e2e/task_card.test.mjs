// The task card in its own window: opened from the panel page, renamed, given content, a checklist
// item and a comment, each change reaching the database and the side panel's list, and closed by
// its button; its keys, its close dialog and its saving on close with real X input (xdotool), as a
// person's keyboard and mouse give them.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { startProgram } from "./lib/program.mjs";
import { pressKeys, typeText } from "./lib/desktop.mjs";
import { readFile } from "node:fs/promises";
import { click, dotCounts, drawnColours, ok, pageWindow, realClick, script, texts, waitUntil } from "./lib/page.mjs";
import { boxOfColour, coloursIn, contrast, decodePng, drawnInTheme, luminance } from "./lib/png.mjs";

const runX = (...args) => promisify(execFile)("xdotool", args);

let app;
before(async () => {
  app = await startProgram();
});
after(async () => {
  await app?.stop();
});

// Polls until `probe` answers something `done` accepts; fails with the last answer and a screenshot.
const waitFor = (probe, done, what, timeoutMs) => waitUntil(app, probe, done, what, { timeoutMs, shot: `task-card-${what}` });

// Opens the task's window, makes it current and waits until its card shows the task's title.
async function showCard(task, what) {
  await ok(app, "task_window_open", { id: task.id });
  await app.switchToWindow(`task-${task.id}`);
  return waitFor(
    () => app.driver.executeScript(`return document.querySelector(".card-title")?.value ?? null;`),
    (v) => v === task.title,
    what,
    10000,
  );
}

async function clickTab(label) {
  const tabs = await app.driver.findElements(By.css('.tab-row [role="tab"]'));
  for (const tab of tabs) {
    if ((await tab.getText()).startsWith(label)) return tab.click();
  }
  assert.fail(`no tab ${label}`);
}

test("a task opened from the panel is renamed, gets a checklist item and a comment, and closes", async () => {
  const task = await ok(app, "task_create", { title: "Купить хлеб" });
  assert.deepEqual(await ok(app, "panel_show", {}), null);
  const panelRows = () => texts(app, '[data-testid="task-row"] [data-testid="row-title"]');
  await waitFor(panelRows, (rows) => rows.includes("Купить хлеб"), "panel-before");

  assert.equal(await showCard(task, "card-loaded"), "Купить хлеб");
  assert.deepEqual(await texts(app, ".card-saved"), ["Сохранено"]);

  // Renaming: the autosave wait sends the title after the typing pauses.
  const field = await app.driver.findElement(By.css(".card-title"));
  await field.click();
  await field.sendKeys(Key.END);
  await field.sendKeys(" и молоко");
  await waitFor(() => ok(app, "task_get", { id: task.id }), (t) => t?.title === "Купить хлеб и молоко", "renamed");
  await waitFor(() => texts(app, ".card-saved"), (t) => t[0] === "Сохранено", "saved-label");

  // The content tab's editor saves what is typed into it the same way.
  await click(app, ".card-tabs .ProseMirror");
  await app.driver.findElement(By.css(".card-tabs .ProseMirror")).sendKeys("Зайти в пекарню");
  await waitFor(
    () => ok(app, "task_get", { id: task.id }),
    (t) => t?.contentText === "Зайти в пекарню" && t.contentHtml === "<p>Зайти в пекарню</p>",
    "content-saved",
  );

  // A checklist item through the add row.
  await clickTab("Чеклист");
  const newItem = await app.driver.findElement(By.css('.checklist-add input[type="text"]'));
  await newItem.sendKeys("Батон", Key.ENTER);
  await waitFor(() => texts(app, ".checklist-text"), (t) => t.join("|") === "Батон", "checklist-row");
  const items = await ok(app, "checklist_list", { taskId: task.id });
  assert.deepEqual(
    items.map((i) => [i.text, i.weight, i.done]),
    [["Батон", 1, false]],
  );
  assert.deepEqual(await texts(app, ".tab-row [aria-selected='true']"), ["Чеклист (0/1)"]);

  // A comment, sent with the button.
  await clickTab("Комментарии");
  await app.driver.findElement(By.css(".comment-compose textarea")).sendKeys("Без глютена");
  await click(app, ".comment-compose button");
  await waitFor(() => texts(app, ".comment-body"), (t) => t.join("|") === "Без глютена", "comment-row");
  assert.deepEqual(
    (await ok(app, "comments_list", { taskId: task.id })).map((c) => c.body),
    ["Без глютена"],
  );
  assert.equal(await app.driver.executeScript(`return document.querySelector(".comment-compose textarea").value;`), "");
  await app.screenshot("task-card-comments");

  // The panel heard the card's task-changed and reloaded its list.
  await app.switchToWindow("main");
  await waitFor(panelRows, (rows) => rows.includes("Купить хлеб и молоко"), "panel-after");

  // "Закрыть" stores the tab and closes the window.
  await app.switchToWindow(`task-${task.id}`);
  await app.closeWindowFromPage(`document.querySelector(".card-close").click();`);
  assert.equal(await ok(app, "task_tab_get", { id: task.id }), "comments");
});

test("with autosave off a reload from the panel keeps the typed title, and closing asks first", async () => {
  await ok(app, "settings_set_task_autosave", { enabled: false });
  const task = await ok(app, "task_create", { title: "Отчёт" });
  await showCard(task, "second-card-loaded");
  const field = await app.driver.findElement(By.css(".card-title"));
  await field.sendKeys(Key.END, " за март");
  await waitFor(() => texts(app, ".card-saved"), (t) => t[0] === "Есть изменения", "dirty-label");
  assert.deepEqual(await texts(app, ".card-close"), ["Записать"]);

  // A change made in the panel reloads the card: the priority follows, the typed title stays.
  await app.switchToWindow("main");
  await ok(app, "task_set_priority", { id: task.id, priority: 4 });
  assert.deepEqual(await app.emit("task-changed", { taskId: task.id, source: "list" }), { ok: null });
  await app.switchToWindow(`task-${task.id}`);
  await waitFor(() => texts(app, ".card-priority .card-meta-label"), (t) => t[0] === "Срочный", "reloaded-priority");
  assert.equal(await app.driver.executeScript(`return document.querySelector(".card-title").value;`), "Отчёт за март");

  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitFor(() => texts(app, ".confirm-title"), (t) => t[0] === "Сохранить изменения?", "close-dialog");
  assert.deepEqual(await texts(app, ".confirm-actions button"), ["Не сохранять", "Отмена", "Сохранить"]);
  await app.closeWindowFromPage(`document.querySelector(".confirm-actions button.ghost").click();`);
  assert.equal((await ok(app, "task_get", { id: task.id })).title, "Отчёт");
});

const kCardTitle = "Задача — Brenvo Voded";
const cardClick = (css) => realClick(app, css, { title: kCardTitle });
// A real click into a field of the card, then a wait until the window has the keyboard and the
// field the focus, so that the keys pressed next reach it.
async function clickInto(css) {
  await cardClick(css);
  await waitFor(
    () => script(app, `return document.hasFocus() && !!document.activeElement?.closest(arguments[0]);`, css),
    Boolean,
    `focus-in-${css}`,
  );
}
const shownTab = async () => (await texts(app, ".tab-row [aria-selected='true']"))[0]?.trim();

// A new task's card in its window, loaded and current, with the autosave as asked.
async function openCard(title, { autosave = true } = {}) {
  await app.switchToWindow("main");
  await ok(app, "settings_set_task_autosave", { enabled: autosave });
  const task = await ok(app, "task_create", { title });
  await showCard(task, `${title}-loaded`);
  return { task, handle: await app.driver.getWindowHandle() };
}

// Waits until the card's window has gone; window main is current afterwards.
async function waitForClosed(handle, what) {
  await waitUntil(app, () => app.driver.getAllWindowHandles(), (all) => !all.includes(handle), what, { timeoutMs: 10000 });
  await app.switchToWindow("main");
}

test("Escape in the content editor closes a clean card and asks first on a dirty one", async () => {
  const clean = await openCard("Чистая карточка", { autosave: false });
  await clickInto(".card-tabs .ProseMirror");
  await pressKeys("Escape");
  await waitForClosed(clean.handle, "Escape in the editor of a clean card closes it");

  const dirty = await openCard("Правленая карточка", { autosave: false });
  await clickInto(".card-tabs .ProseMirror");
  await typeText("x");
  await waitFor(() => texts(app, ".card-saved"), (t) => t[0] === "Есть изменения", "editor-dirty");
  await pressKeys("Escape");
  await waitFor(() => texts(app, ".confirm-title"), (t) => t[0] === "Сохранить изменения?", "editor-close-dialog");
  await app.screenshot("task-card-close-dialog");
  await cardClick(".confirm-actions button:last-child");
  await waitForClosed(dirty.handle, "Сохранить closes the card");
  assert.equal((await ok(app, "task_get", { id: dirty.task.id })).contentHtml, "<p>x</p>");
});

test("the close dialog keeps its three buttons on one row in the smallest card window", async () => {
  const { task, handle } = await openCard("Узкое окно", { autosave: false });
  const geometry = await pageWindow(app, kCardTitle);
  // The window's minimum size; the window manager keeps it from going smaller.
  await runX("windowsize", String(geometry.id), "640", "520");
  await waitFor(() => script(app, "return [innerWidth, innerHeight];"), ([w, h]) => w <= 640 && h <= 520, "window-at-minimum");
  await clickInto(".card-title");
  await pressKeys("End");
  await typeText("!");
  await pressKeys("Escape");
  await waitFor(() => texts(app, ".confirm-actions button"), (t) => t.length === 3, "narrow-close-dialog");
  const tops = await script(app, `return [...document.querySelectorAll(".confirm-actions button")].map((b) => b.getBoundingClientRect().top);`);
  assert.equal(new Set(tops).size, 1, `the buttons lie on rows at ${tops}`);
  await app.screenshot("task-card-close-dialog-narrow");
  await cardClick(".confirm-actions button.ghost");
  await waitForClosed(handle, "Не сохранять closes the card");
  assert.equal((await ok(app, "task_get", { id: task.id })).title, "Узкое окно");
});

test("Tab and Shift+Tab from the keyboard switch the card's tabs and leave the focus where it is", async () => {
  const { task, handle } = await openCard("Вкладки с клавиатуры");
  await clickInto(".card-title");
  for (const [key, tab] of [
    ["Tab", "Чеклист"],
    ["shift+Tab", "Содержание"],
    ["shift+Tab", "Повтор"],
    ["Tab", "Содержание"],
  ]) {
    await pressKeys(key);
    await waitFor(shownTab, (t) => t === tab, `${key}-to-${tab}`);
    assert.equal(await script(app, `return document.activeElement?.className;`), "card-title", `${key} moved the focus`);
  }
  // In the editor too, where the editor's own list keys would otherwise take Tab and indent the
  // item under the caret.
  await clickInto(".card-tabs .ProseMirror");
  await typeText("- a");
  await pressKeys("Return");
  await typeText("b");
  await pressKeys("Tab");
  await waitFor(shownTab, (t) => t === "Чеклист", "tab-from-editor");
  await waitFor(() => ok(app, "task_get", { id: task.id }), (t) => t.contentHtml === "<ul><li><p>a</p></li><li><p>b</p></li></ul>", "list-kept-flat");
  await app.closeWindowFromPage(`document.querySelector(".card-close").click();`);
  await waitForClosed(handle, "the card closes");
});

test("closing the window at once after typing saves every typed character", async () => {
  for (const [field, css, stored] of [
    ["editor", ".card-tabs .ProseMirror", (t) => t.contentHtml === "<p>abcdef</p>"],
    ["title", ".card-title", (t) => t.title === "Быстро abcdef"],
  ]) {
    const { task, handle } = await openCard("Быстро");
    await clickInto(css);
    await pressKeys("End");
    await typeText(field === "title" ? " abcdef" : "abcdef", { delayMs: 15 });
    // The window manager's close (openbox: Alt+F4), straight after the last key.
    await pressKeys("alt+F4");
    await waitForClosed(handle, `the card closes after typing in its ${field}`);
    const saved = await ok(app, "task_get", { id: task.id });
    assert.ok(stored(saved), `${field}: stored ${JSON.stringify([saved.title, saved.contentHtml])}`);
  }
});

test("the card's group field and tag chips are drawn in the theme's colours, one dot to a chip", async () => {
  await ok(app, "tag_create", { name: "работа", color: "#2f80ed" });
  try {
    for (const theme of ["dark", "light"]) {
      await app.switchToWindow("main");
      await ok(app, "settings_set_theme", { theme });
      const { handle } = await openCard(`Тема ${theme}`);
      assert.deepEqual(new Set(await dotCounts(app, ".card-tags .tag-chip")), new Set([1]));
      const { background, ink } = await drawnColours(app, ".card-group", `task-card-group-${theme}`, {
        accept: drawnInTheme(theme === "dark"),
      });
      const what = `the group field in the ${theme} theme: background ${background}, text ${ink}`;
      assert.ok(theme === "dark" ? luminance(background) < 0.1 : luminance(background) > 0.6, what);
      assert.ok(contrast(background, ink) >= 4.5, `${what}: the text is not readable`);
      await app.closeWindowFromPage(`document.querySelector(".card-close").click();`);
      await waitForClosed(handle, "the card closes");
    }
  } finally {
    await ok(app, "settings_set_theme", { theme: "system" });
  }
});

test("Из буфера in the checklist with no text on the clipboard adds nothing and shows why", async () => {
  const { task, handle } = await openCard("Покупки");
  await clickTab("Чеклист");
  await app.driver.findElement(By.css('.checklist-add input[type="text"]')).sendKeys("Молоко");
  await click(app, ".checklist-paste");
  await waitFor(
    () => texts(app, ".card-error"),
    (t) => t[0] === "Не удалось прочитать буфер: В буфере нет текста: буфер обмена пуст",
    "clipboard-error",
  );
  assert.deepEqual(await ok(app, "checklist_list", { taskId: task.id }), []);
  assert.equal(await app.driver.executeScript(`return document.querySelector('.checklist-add input[type="text"]').value;`), "Молоко");
  await app.driver.executeScript("return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));");
  await app.screenshot("task-card-empty-clipboard");
  await app.closeWindowFromPage(`document.querySelector(".card-close").click();`);
  await waitForClosed(handle, "the card closes");
});

// The part of the current page's date field `css` that has the focus, as drawn: it stands on the
// theme's accent, so the box of the accent's pixels inside the field is that part. Answers the
// part's { background, ink } and the contrast between them; the screenshot is saved as `shot`.
async function focusedDatePart(css, shot) {
  const read = async () => {
    const { rect, accent } = await script(
      app,
      `const r = document.querySelector(arguments[0]).getBoundingClientRect();
       const hex = getComputedStyle(document.documentElement).getPropertyValue("--accent").trim();
       return { rect: { x: r.left, y: r.top, width: r.width, height: r.height, ratio: devicePixelRatio },
                accent: [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)) };`,
      css,
    );
    const image = decodePng(await readFile(await app.screenshot(shot)));
    const k = rect.ratio;
    const box = boxOfColour(image, { x: rect.x * k, y: rect.y * k, width: rect.width * k, height: rect.height * k }, accent);
    if (!box) return { box };
    const colours = coloursIn(image, box);
    return { box, ...colours, contrast: contrast(colours.background, colours.ink) };
  };
  // A frame painted before the focus moved may come first.
  return waitFor(read, (p) => p.box && p.box.width >= 8, `${shot}: a part of the field on the accent`);
}

test("the focused part of an empty date field reads as well as a filled one, and number fields spin in the dark theme too", async () => {
  try {
    for (const theme of ["dark", "light"]) {
      await app.switchToWindow("main");
      await ok(app, "settings_set_theme", { theme });
      const { handle } = await openCard(`Срок ${theme}`);
      await cardClick(".card-due");
      await waitFor(() => texts(app, ".card-due-menu button"), (t) => t.includes("Выбрать дату…"), `due-menu-${theme}`);
      await script(
        app,
        `[...document.querySelectorAll(".card-due-menu button")].find((b) => b.textContent === "Выбрать дату…")
           .setAttribute("data-e2e-pick", "");`,
      );
      await cardClick("[data-e2e-pick]");
      await waitFor(
        () => script(app, `return document.hasFocus() && document.activeElement?.classList.contains("card-due-input");`),
        Boolean,
        `date-field-focused-${theme}`,
      );
      const empty = await focusedDatePart(".card-due-input", `task-card-date-empty-${theme}`);
      // Up fills the focused part and keeps the focus on it; the field, partly filled, then holds
      // no valid date.
      await pressKeys("Up");
      await waitFor(
        () => script(app, `return document.querySelector(".card-due-input").validity.badInput;`),
        Boolean,
        `date-part-filled-${theme}`,
      );
      const filled = await focusedDatePart(".card-due-input", `task-card-date-filled-${theme}`);
      const what = `${theme} theme: empty part ${empty.ink} on ${empty.background} (${empty.contrast.toFixed(2)}:1), ` +
        `filled part ${filled.ink} on ${filled.background} (${filled.contrast.toFixed(2)}:1)`;
      assert.deepEqual(empty.background, filled.background, what);
      assert.ok(empty.contrast >= filled.contrast, what);
      if (theme === "dark") {
        // The spin buttons of the card's number field are drawn for the dark theme as well: no
        // light box at the field's right end, only the arrows on a dark one.
        const { nearCount } = await drawnColours(app, ".planned-input", "task-card-spin-dark", {
          area: ({ x, y, width, height }) => ({ x: x + width - 26, y: y + 3, width: 22, height: height - 6 }),
          near: [255, 255, 255],
        });
        assert.ok(nearCount < 20, `${nearCount} light pixels where the spin buttons stand`);
      }
      await app.closeWindowFromPage(`document.querySelector(".card-close").click();`);
      await waitForClosed(handle, "the card closes");
    }
  } finally {
    await app.switchToWindow("main");
    await ok(app, "settings_set_theme", { theme: "system" });
  }
});
