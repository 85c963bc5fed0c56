// The settings screen of the side panel as its user sees it: opening it and going back, the theme
// buttons switching the page and storing the theme, the panel width reset stored and applied to the
// window, and the time report of a period.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { By } from "selenium-webdriver";
import { PRODUCT_NAME, startProgram } from "./lib/program.mjs";
import { drawnColours, exists, ok, realClick, script, showPanel } from "./lib/page.mjs";
import { contrast, drawnInTheme, luminance } from "./lib/png.mjs";
import { sameAs, waitFor } from "./lib/wait.mjs";

let app;
before(async () => {
  app = await startProgram();
  await showPanel(app);
});
after(async () => {
  await app?.stop();
});

// Waits until `probe` answers an object with `done` true; the failure shows the whole object.
const waitForDone = (probe, what) => waitFor(probe, (seen) => seen.done, { what });

const screenShown = () => exists(app, '[data-testid="settings-screen"]');

async function openSettings(tab) {
  if (!(await screenShown())) {
    await app.driver.findElement(By.css('[data-testid="settings-button"]')).click();
    await waitFor(screenShown, Boolean, { what: "the settings screen opening" });
  }
  if (tab) await app.driver.findElement(By.css(`.settings-nav button[data-tab="${tab}"]`)).click();
}

async function leaveSettings() {
  if (!(await screenShown())) return;
  await clickButton("Назад");
  await waitFor(screenShown, (shown) => !shown, { what: "the settings screen closing" });
}

// A button of the settings screen by its text; it may sit below the fold of the scrolling body.
async function clickButton(text) {
  const xpath = `//div[@data-testid="settings-screen"]//button[normalize-space()="${text}"]`;
  const [el] = await waitFor(() => app.driver.findElements(By.xpath(xpath)), (found) => found.length > 0, {
    what: `a button ${text}`,
  });
  await app.driver.executeScript(`arguments[0].scrollIntoView({ block: "nearest" });`, el);
  await el.click();
}

const lastToast = () =>
  app.driver.executeScript(`return document.querySelector('[data-testid="toast-text"]')?.textContent ?? null;`);

test("the settings screen opens on its catalog tab and Назад returns to the list", async () => {
  await openSettings();
  const frame = await app.driver.executeScript(`
    const nav = document.querySelector('nav.settings-nav');
    return { title: document.querySelector('.settings-title')?.textContent,
             label: nav?.getAttribute('aria-label'),
             tabs: [...nav.querySelectorAll('button')].map((b) => b.textContent),
             active: nav.querySelector('button.active')?.textContent,
             list: !!document.querySelector('[data-testid="task-row"], .task-list') };`);
  assert.deepEqual(frame, {
    title: "Настройки",
    label: "Разделы настроек",
    tabs: ["Справочники", "Вид", "Время", "Данные", "?"],
    active: "Справочники",
    list: false,
  });
  await leaveSettings();
});

test("a theme button switches the page at once and stores the theme", async () => {
  await openSettings("appearance");
  const cases = [
    { button: "Тёмная", theme: "dark", attr: "dark" },
    { button: "Светлая", theme: "light", attr: "light" },
    // "system" pins nothing: the attribute goes and the system's colour scheme decides.
    { button: "Системная", theme: "system", attr: null },
  ];
  for (const c of cases) {
    await clickButton(c.button);
    await waitForDone(async () => {
      const seen = await app.driver.executeScript(`
        return { attr: document.documentElement.getAttribute("data-theme"),
                 active: document.querySelector('.segmented button.active')?.textContent,
                 toast: document.querySelector('[data-testid="toast-text"]')?.textContent ?? null };`);
      return { ...seen, done: seen.attr === c.attr && seen.active === c.button && seen.toast === "Тема сохранена" };
    }, `the theme after ${c.button}`);
    assert.equal((await ok(app, "settings_get")).theme, c.theme, c.button);
  }
  await leaveSettings();
});

test("the list fields of the appearance tab are drawn in the theme's colours", async () => {
  await openSettings("appearance");
  const labels = ["Масштаб элементов и шрифта", "Семейство шрифта", "Скрывать панель через"];
  try {
    for (const [button, dark] of [["Тёмная", true], ["Светлая", false]]) {
      await clickButton(button);
      await waitFor(async () => (await ok(app, "settings_get")).theme, sameAs(dark ? "dark" : "light"), {
        what: `the theme stored after ${button}`,
      });
      // The open list of a select is a native widget: the program's widgets take the theme too,
      // which the web view reports as the system's colour scheme.
      assert.equal(await script(app, "return matchMedia('(prefers-color-scheme: dark)').matches;"), dark, `${button}: native widgets`);
      for (const label of labels) {
        // Marked for the pixel reader, and brought into view.
        const found = await script(
          app,
          `document.querySelector("[data-e2e-pick]")?.removeAttribute("data-e2e-pick");
           const field = [...document.querySelectorAll(".settings-screen label.field")]
             .find((f) => f.querySelector("span")?.textContent === arguments[0])?.querySelector("select");
           field?.setAttribute("data-e2e-pick", "");
           field?.scrollIntoView({ block: "center" });
           return !!field;`,
          label,
        );
        assert.ok(found, `no list field "${label}"`);
        const { background, ink } = await drawnColours(app, "[data-e2e-pick]", `settings-select-${dark ? "dark" : "light"}`, {
          accept: drawnInTheme(dark),
        });
        const what = `${label} in the ${dark ? "dark" : "light"} theme: background ${background}, text ${ink}`;
        assert.ok(dark ? luminance(background) < 0.1 : luminance(background) > 0.6, what);
        assert.ok(contrast(background, ink) >= 4.5, `${what}: the text is not readable`);
      }
    }
  } finally {
    await script(app, `document.querySelector("[data-e2e-pick]")?.removeAttribute("data-e2e-pick");`);
    await leaveSettings();
  }
});

test("the focused part of a date field is marked in the theme's accent, not the system's colour", async () => {
  await openSettings("time");
  try {
    for (const theme of ["dark", "light"]) {
      await ok(app, "settings_set_theme", { theme });
      await waitFor(() => script(app, `return document.documentElement.getAttribute("data-theme");`), sameAs(theme), {
        what: `the ${theme} theme shown`,
      });
      const accent = await script(
        app,
        `const field = document.querySelector('.report-filters input[type="date"]');
         field.setAttribute("data-e2e-pick", "");
         field.blur();
         const hex = getComputedStyle(document.documentElement).getPropertyValue("--accent").trim();
         return [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));`,
      );
      // A real click on the field's left half puts the keyboard focus on one of its parts.
      await realClick(app, "[data-e2e-pick]", { dx: -40 });
      await waitFor(() => script(app, `return document.activeElement?.hasAttribute("data-e2e-pick");`), Boolean, {
        what: "the date field taking the focus",
      });
      // The two digits of a day or a month, marked: well over a hundred pixels of the accent.
      const { nearCount } = await drawnColours(app, "[data-e2e-pick]", `settings-date-${theme}`, {
        near: accent,
        accept: (seen) => seen.nearCount >= 60,
      });
      assert.ok(nearCount >= 60, `${theme} theme: ${nearCount} pixels of the accent ${accent} in the focused field`);
      await script(app, `document.querySelector("[data-e2e-pick]").removeAttribute("data-e2e-pick");`);
    }
  } finally {
    await script(app, `document.querySelector("[data-e2e-pick]")?.removeAttribute("data-e2e-pick");`);
    await ok(app, "settings_set_theme", { theme: "system" });
    await leaveSettings();
  }
});

test("the width reset is stored and resizes the panel window", async () => {
  await ok(app, "settings_set_width", { width: 500 });
  const widthOf = async () => (await app.windowGeometry(PRODUCT_NAME)).width;
  await waitForDone(async () => {
    const width = await widthOf();
    return { width, done: width === 500 };
  }, "the panel taking the stored width");

  // The screen reads the settings when it is shown, so it shows the width stored before.
  await openSettings("appearance");
  await waitForDone(async () => {
    const text = await app.driver.executeScript(
      `return document.querySelector('[data-testid="settings-width"]')?.textContent ?? null;`,
    );
    return { text, done: text === "Ширина: 500 px" };
  }, "the width field");

  await clickButton("Сбросить до 380 px");
  await waitForDone(async () => {
    const seen = {
      text: await app.driver.executeScript(`return document.querySelector('[data-testid="settings-width"]').textContent;`),
      toast: await lastToast(),
      window: await widthOf(),
    };
    return { ...seen, done: seen.text === "Ширина: 380 px" && seen.toast === "Ширина сброшена" && seen.window === 380 };
  }, "the width, its toast and the window after the reset");
  assert.equal((await ok(app, "settings_get")).width, 380);
  await leaveSettings();
});

test("a time report lists the tasks with time inside the period, most time first", async () => {
  const group = await ok(app, "group_create", { name: "Работа", color: "#2f9e44" });
  const small = await ok(app, "task_create", { title: "Отчёт клиенту", groupId: group.id });
  const big = await ok(app, "task_create", { title: "Ремонт" });
  const old = await ok(app, "task_create", { title: "Давнее дело" });
  await ok(app, "task_create", { title: "Без времени" });
  await ok(app, "task_set_planned", { id: small.id, minutes: 120 });
  await ok(app, "time_add", { taskId: small.id, minutes: 20 });
  await ok(app, "time_add", { taskId: small.id, minutes: 10 });
  await ok(app, "time_add", { taskId: big.id, minutes: 90 });
  // Sixty days back lies outside the default period of the last thirty days.
  const entry = await ok(app, "time_add", { taskId: old.id, minutes: 45 });
  const d = new Date();
  d.setHours(12, 0, 0, 0);
  d.setDate(d.getDate() - 60);
  const pad = (n) => String(n).padStart(2, "0");
  await ok(app, "time_update", {
    entryId: entry.id,
    minutes: 45,
    entryDate: `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`,
  });

  await openSettings("time");
  const rows = () =>
    app.driver.executeScript(`
      return [...document.querySelectorAll('[data-testid="report-row"]')].map((r) => ({
        title: r.querySelector('.report-title').textContent,
        meta: r.querySelector('.report-meta').textContent,
        time: r.querySelector('.report-time').innerText.replace(/\\s+/g, " ").trim() }));`);
  const note = await app.driver.executeScript(
    `return document.querySelector('[data-testid="report-list"]').textContent;`,
  );
  assert.equal(note, "Нет записей за выбранный период.");

  await clickButton("Построить");
  const expected = [
    { title: "Ремонт", meta: "Без группы · 1 записей", time: "1ч 30м" },
    { title: "Отчёт клиенту", meta: "Работа · 2 записей", time: "30м из 2ч" },
  ];
  await waitFor(rows, sameAs(expected), { what: "the report rows" });
  await leaveSettings();
});

test("a deleted task comes back from the data tab, and a purge asks first", async () => {
  const kept = await ok(app, "task_create", { title: "Вернуть меня" });
  const gone = await ok(app, "task_create", { title: "Стереть меня" });
  await ok(app, "task_delete", { id: kept.id });
  await ok(app, "task_delete", { id: gone.id });

  await openSettings("data");
  const deletedTitles = () =>
    app.driver.executeScript(
      `return [...document.querySelectorAll('[data-testid="deleted-row"] .deleted-title')].map((t) => t.textContent).sort();`,
    );
  const waitForDeleted = (expected, what) => waitFor(deletedTitles, sameAs(expected), { what: `the trash ${what}` });
  await waitForDeleted(["Вернуть меня", "Стереть меня"], "when the data tab opens");

  const rowButton = (title, label) =>
    app.driver.findElement(
      By.xpath(`//div[@data-testid="deleted-row"][.//div[@class="deleted-title" and text()="${title}"]]//button[@aria-label="${label}"]`),
    );
  await (await rowButton("Вернуть меня", "Восстановить")).click();
  await waitForDeleted(["Стереть меня"], "after the restore");
  await waitForDone(async () => {
    const toast = await lastToast();
    return { toast, done: toast === "Задача восстановлена" };
  }, "the restore toast");
  assert.equal((await ok(app, "task_get", { id: kept.id }))?.title, "Вернуть меня");

  await (await rowButton("Стереть меня", "Удалить навсегда")).click();
  const [dialog] = await waitFor(
    () => app.driver.findElements(By.css('.confirm-dialog[role="dialog"]')),
    (found) => found.length > 0,
    { what: "the confirmation" },
  );
  assert.equal(await dialog.getAttribute("aria-label"), "Удалить навсегда?");
  assert.equal(
    await dialog.findElement(By.css(".confirm-text")).getText(),
    "Задача «Стереть меня» и её комментарии, история и время будут удалены без возможности восстановления.",
  );
  // Nothing is purged before the confirmation.
  await waitForDeleted(["Стереть меня"], "while the dialog is open");
  await dialog.findElement(By.css("button.danger")).click();
  await waitForDeleted([], "after the purge");
  assert.deepEqual(await app.invoke("task_purge", { id: gone.id }), { err: "Задача не найдена в удалённых" });
  assert.equal(
    await app.driver.executeScript(`return document.querySelectorAll('.confirm-dialog').length;`),
    0,
    "the dialog closes on confirm",
  );

  // The restored task is back in the panel's list once the list is shown again.
  await leaveSettings();
  await waitForDone(async () => {
    const titles = await app.driver.executeScript(
      `return [...document.querySelectorAll('[data-testid="row-title"]')].map((t) => t.textContent);`,
    );
    return { titles, done: titles.includes("Вернуть меня") && !titles.includes("Стереть меня") };
  }, "the list after the restore");
});
