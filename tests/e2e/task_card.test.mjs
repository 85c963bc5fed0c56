// The task card in its own window: opened from the panel page, renamed, given content, a checklist
// item and a comment, each change reaching the database and the side panel's list, and closed by
// its button.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { startProgram } from "./lib/program.mjs";
import { click, ok, texts, waitUntil } from "./lib/page.mjs";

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
async function openCard(task, what) {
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

  assert.equal(await openCard(task, "card-loaded"), "Купить хлеб");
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
  await openCard(task, "second-card-loaded");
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

test("Из буфера in the checklist with no text on the clipboard adds nothing and shows why", async () => {
  const task = await ok(app, "task_create", { title: "Покупки" });
  await openCard(task, "third-card-loaded");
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
});
