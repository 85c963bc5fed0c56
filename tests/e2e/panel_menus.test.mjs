// The panel's actions on several tasks and on one row: the bulk bar over a selection, the row's
// context menu, the checklist pop-up of a row, and dragging the panel's width by its inner edge.
// Menus opened with the mouse are driven with real X input (pointer and keys), as a person would.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { startProgram } from "./lib/program.mjs";
import { pressKeys } from "./lib/desktop.mjs";
import { dateKey, ok, realClick, script, showPanel } from "./lib/page.mjs";
import { waitFor } from "./lib/wait.mjs";

let app;
before(async () => {
  app = await startProgram();
  await showPanel(app);
});
after(async () => {
  await app?.stop();
});

// A task due today, so the default list shows it, and its row once it is on screen.
async function createShown(title) {
  const task = await ok(app, "task_create", { title, dueDate: dateKey() });
  // Made outside the panel, so the panel learns of it as of any other window's change.
  assert.deepEqual(await app.emit("task-changed", { taskId: task.id, source: "card-e2e" }), { ok: null });
  return { task, row: await rowOf(task.id) };
}

async function rowOf(id) {
  const css = `[data-testid="task-row"][data-task-id="${id}"]`;
  const [row] = await waitFor(() => app.driver.findElements(By.css(css)), (found) => found.length > 0, { what: `the row of ${id}` });
  return row;
}

// Waits until `check` answers true; `what` names what is awaited.
const waitUntilTrue = (what, check) => waitFor(check, Boolean, { what });

async function ctrlClick(el) {
  await app.driver.actions().keyDown(Key.CONTROL).click(el).keyUp(Key.CONTROL).perform();
}

test("a bulk completion over two selected rows completes both", async () => {
  const a = await createShown("Первая из двух");
  const b = await createShown("Вторая из двух");
  await ctrlClick(a.row);
  await ctrlClick(b.row);
  const count = await app.driver.findElement(By.css('[data-testid="bulk-count"]'));
  assert.equal(await count.getText(), "2");
  await app.driver.findElement(By.css('[data-testid="bulk-complete"]')).click();
  await waitUntilTrue("both tasks completed", async () => {
    const [ta, tb] = [await ok(app, "task_get", { id: a.task.id }), await ok(app, "task_get", { id: b.task.id })];
    return ta.status === "done" && tb.status === "done";
  });
  // Kept on screen as done rows, with the toast counting them.
  await waitUntilTrue("the rows kept as done", async () =>
    app.driver.executeScript(
      `return [...document.querySelectorAll('[data-testid="task-row"]')]
         .filter((r) => [arguments[0], arguments[1]].includes(r.dataset.taskId))
         .every((r) => r.dataset.status === "done");`,
      a.task.id,
      b.task.id,
    ),
  );
  await waitUntilTrue("the completion toast", async () =>
    app.driver.executeScript(`return document.body.textContent.includes("Завершено: 2 задачи");`),
  );
  // The selection goes on; clearing it hides the bar.
  await app.driver.findElement(By.css(".bulk-clear")).click();
  await waitUntilTrue("the bulk bar going", async () => (await app.driver.findElements(By.css(".bulk-bar"))).length === 0);
});

test("the row menu's pin entry pins the task", async () => {
  const { task } = await createShown("Закрепить из меню");
  // The title has a menu of its own (priority); the row's other parts open the general one. A real
  // right click: the driver's own ends with a left click, which opens the task's window.
  await realClick(app, `[data-task-id="${task.id}"] .row-meta`, { button: 3 });
  await waitUntilTrue("the row menu opening", async () => (await app.driver.findElements(By.css('[data-testid="row-menu"]'))).length > 0);
  const menu = await app.driver.findElement(By.css('[data-testid="row-menu"]'));
  assert.equal(await menu.getAttribute("data-kind"), "general");
  await menu.findElement(By.css('[data-testid="menu-pin"]')).click();
  await waitUntilTrue("the task pinned", async () => (await ok(app, "task_get", { id: task.id })).pinned === true);
  await waitUntilTrue("the menu closing", async () => (await app.driver.findElements(By.css(".context-menu"))).length === 0);
});

// Which menu holds the focus, once the window has the keyboard (so the keys pressed next reach
// it): the menu's test id, its kind and the focused element's text (or its placeholder for a field).
const focusedInMenu = () =>
  script(
    app,
    `const el = document.activeElement;
     const menu = el?.closest(".context-menu");
     return menu && document.hasFocus() ? { menu: menu.dataset.testid, kind: menu.dataset.kind ?? null,
                     text: el.tagName === "INPUT" ? el.placeholder : el.textContent } : null;`,
  );

test("a row menu opened with the mouse takes the focus, so the arrow keys walk it", async () => {
  const { task } = await createShown("Меню мышью");
  const row = `[data-task-id="${task.id}"]`;
  for (const [where, kind, first, second] of [
    [`${row} .row-meta`, "general", "Открыть", "Закрепить"],
    [`${row} [data-testid="row-title"]`, "priority", "Критический", "Срочный"],
    [`${row} .row-when`, "due", "Вчера", "Сегодня"],
  ]) {
    await realClick(app, where, { button: 3 });
    await waitUntilTrue(`right click on ${where}: the ${kind} menu taking the focus`, async () => {
      const f = await focusedInMenu();
      return f?.kind === kind && f.text.endsWith(first);
    });
    await pressKeys("Down");
    await waitUntilTrue(`ArrowDown in the ${kind} menu reaching ${second}`, async () =>
      (await focusedInMenu())?.text.endsWith(second),
    );
    await pressKeys("Escape");
    await waitUntilTrue("Escape closing the row menu", async () => (await focusedInMenu()) === null);
  }
});

test("the bulk menus take the focus on their first item, the time menu on its number field", async () => {
  const a = await createShown("Выбрана первой");
  const b = await createShown("Выбрана второй");
  await ctrlClick(a.row);
  await ctrlClick(b.row);
  for (const [button, first, second] of [
    ["bulk-priority", "Критический", "Срочный"],
    ["bulk-due", "Вчера", "Сегодня"],
  ]) {
    await realClick(app, `[data-testid="${button}"]`);
    await waitUntilTrue(`${button}: the menu's first item taking the focus`, async () =>
      (await focusedInMenu())?.text.endsWith(first),
    );
    await pressKeys("Down");
    await waitUntilTrue(`${button}: ArrowDown reaching ${second}`, async () =>
      (await focusedInMenu())?.text.endsWith(second),
    );
    await pressKeys("Escape");
    await waitUntilTrue("Escape closing the bulk menu", async () => (await focusedInMenu()) === null);
  }
  await realClick(app, '[data-testid="bulk-time"]');
  await waitUntilTrue("the time menu's field taking the focus", async () => (await focusedInMenu())?.text === "Своё, мин");
  await pressKeys("Escape");
  await app.driver.findElement(By.css(".bulk-clear")).click();
});

test("the checklist pop-up ticks an item", async () => {
  const { task } = await createShown("Со списком");
  const item = await ok(app, "checklist_add", { taskId: task.id, text: "Первый пункт", weight: 1 });
  await ok(app, "checklist_add", { taskId: task.id, text: "Второй пункт", weight: 2 });
  await app.emit("task-changed", { taskId: task.id, source: "card-e2e" });
  const pillCss = `[data-task-id="${task.id}"] .row-checklist`;
  await waitUntilTrue("the row's checklist pill", async () =>
    (await app.driver.findElements(By.css(pillCss))).length > 0,
  );
  await app.driver.findElement(By.css(pillCss)).click();
  await waitUntilTrue("the pop-up's two items", async () =>
    (await app.driver.findElements(By.css('[data-testid="checklist-popup-item"]'))).length === 2,
  );
  const first = (await app.driver.findElements(By.css('[data-testid="checklist-popup-item"]')))[0];
  assert.equal(await first.getAttribute("aria-pressed"), "false");
  await first.click();
  await waitUntilTrue("the item ticked", async () =>
    (await ok(app, "checklist_list", { taskId: task.id })).some((i) => i.id === item.id && i.done === true),
  );
  await waitUntilTrue("the pop-up's percentage following", async () =>
    app.driver.executeScript(
      `return document.querySelector(".checklist-popup-percent")?.textContent === "33%";`,
    ),
  );
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitUntilTrue("Escape closing the pop-up", async () =>
    (await app.driver.findElements(By.css(".checklist-popup"))).length === 0,
  );
});

test("dragging the edge resizer changes the panel width and stores it on release", async () => {
  const before = (await ok(app, "settings_get")).width;
  const startWidth = await app.driver.executeScript("return window.innerWidth;");
  // The pointer events go in with screen coordinates of their own: the panel is docked at the right
  // edge, so widening means moving left of the window, where WebDriver's pointer cannot go, and the
  // window itself moves under the pointer while it is resized.
  await app.driver.executeScript(`
    const strip = document.querySelector('[data-testid="edge-resizer"]');
    const send = (type, screenX) => strip.dispatchEvent(new PointerEvent(type, {
      bubbles: true, cancelable: true, pointerId: 7, isPrimary: true, button: 0, buttons: 1,
      screenX, clientX: 2, clientY: 200,
    }));
    send("pointerdown", 1000);
    send("pointermove", 970);
    send("pointermove", 950);
    send("pointerup", 940);
  `);
  await waitUntilTrue("the width stored", async () => (await ok(app, "settings_get")).width === before + 60);
  await waitUntilTrue("the window widening", async () =>
    (await app.driver.executeScript("return window.innerWidth;")) > startWidth,
  );
});
