// The page's theme: the stored one is applied when the page loads, theme-changed switches it in
// place, whoever sends it, and the check boxes the web view would draw itself take it too.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startProgram } from "./lib/program.mjs";
import { click, drawnColours, ok, script, showPanel } from "./lib/page.mjs";
import { luminance, surfaceInTheme } from "./lib/png.mjs";
import { waitFor } from "./lib/wait.mjs";

let app;
before(async () => {
  app = await startProgram();
});
after(async () => {
  await app?.stop();
});

// What the page shows: the attribute the theme sets and the background colour it resolves to.
const DARK = { attr: "dark", bg: "#17181b" };
const LIGHT = { attr: "light", bg: "#f7f6f3" };

function look() {
  return app.driver.executeScript(
    `return { attr: document.documentElement.getAttribute("data-theme"),
              bg: getComputedStyle(document.documentElement).getPropertyValue("--bg").trim() };`,
  );
}

const waitForLook = (expected, what) =>
  waitFor(look, (seen) => seen.attr === expected.attr && (expected.bg === undefined || seen.bg === expected.bg), {
    what: `${what}: the page showing ${JSON.stringify(expected)}`,
  });

test("the panel page loads with the stored theme applied", async () => {
  assert.deepEqual(await app.invoke("settings_set_theme", { theme: "dark" }), { ok: null });
  await app.driver.navigate().refresh();
  await app.waitForPanel();
  await waitForLook(DARK, "after a reload");
  await app.screenshot("main-panel-dark");
});

test("theme-changed switches the theme in place, from the native side or from a page", async () => {
  const cases = [
    { send: () => app.invoke("settings_set_theme", { theme: "light" }), shows: LIGHT, what: "settings_set_theme light" },
    // "system" pins nothing: the attribute goes and the system's colour scheme decides.
    { send: () => app.invoke("settings_set_theme", { theme: "system" }), shows: { attr: null }, what: "settings_set_theme system" },
    { send: () => app.emit("theme-changed", "dark"), shows: DARK, what: "theme-changed from the page" },
    { send: () => app.emit("theme-changed", "light"), shows: LIGHT, what: "theme-changed light from the page" },
  ];
  for (const c of cases) {
    assert.deepEqual(await c.send(), { ok: null }, c.what);
    await waitForLook(c.shows, c.what);
  }
  // A theme sent as an event is shown, not stored: the last stored one is still "system".
  assert.equal((await app.invoke("settings_get")).ok.theme, "system");
});

// Where unchecked check boxes stand: how their place is opened and closed, and each box by what
// tells it apart there (the settings' rows by their label).
const settingsBack = `[...document.querySelectorAll('[data-testid="settings-screen"] button')]
  .find((b) => b.textContent.trim() === "Назад").click();`;
const CHECK_BOX_PLACES = [
  {
    place: "the list-mode drop-down",
    open: () => click(app, '[data-testid="mode-filter"]'),
    close: () => click(app, '[data-testid="mode-filter"]'),
    boxes: ['[data-testid="mode-dropdown"] input[aria-label="Режим Просроченные"]'],
  },
  {
    place: "the group drop-down",
    open: () => click(app, '[data-testid="group-filter"]'),
    close: () => click(app, '[data-testid="group-filter"]'),
    boxes: ['[data-testid="group-dropdown"] input[aria-label="Без группы"]'],
  },
  {
    place: "the settings' Вид tab",
    open: async () => {
      await click(app, '[data-testid="settings-button"]');
      await click(app, '.settings-nav button[data-tab="appearance"]');
    },
    close: () => script(app, settingsBack),
    boxes: ["Запускать при входе в систему", "Не скрывать, пока не потерян фокус"],
  },
];

// Marks the box (a selector, or the label of a settings row) for the pixel reader and brings it
// into view; answers whether it is there unchecked.
const markBox = (box) =>
  script(
    app,
    `document.querySelector("[data-e2e-pick]")?.removeAttribute("data-e2e-pick");
     const box = arguments[0].startsWith("[")
       ? document.querySelector(arguments[0])
       : [...document.querySelectorAll(".settings-screen .check-row")]
           .find((row) => row.querySelector("span")?.textContent === arguments[0])?.querySelector("input");
     if (!box) return "missing";
     box.setAttribute("data-e2e-pick", "");
     box.scrollIntoView({ block: "center" });
     return box.type === "checkbox" && !box.checked ? "unchecked" : "not an unchecked check box";`,
    box,
  );

test("unchecked check boxes of the panel and the settings are drawn in the theme's colours", async () => {
  await showPanel(app);
  await ok(app, "group_create", { name: "Дом", color: "#2f9e44" });
  try {
    for (const [theme, dark] of [["dark", true], ["light", false]]) {
      assert.deepEqual(await app.invoke("settings_set_theme", { theme }), { ok: null });
      await waitForLook(dark ? DARK : LIGHT, `settings_set_theme ${theme}`);
      for (const { place, open, close, boxes } of CHECK_BOX_PLACES) {
        await open();
        for (const box of boxes) {
          assert.equal(await markBox(box), "unchecked", `${place}: ${box}`);
          // Inside its border the box shows the surface it stands on: nothing is drawn there.
          const { background } = await drawnColours(app, "[data-e2e-pick]", `check-box-${theme}`, {
            accept: surfaceInTheme(dark),
          });
          const what = `${place}, ${box}, ${theme} theme: drawn ${background}, luminance ${luminance(background).toFixed(2)}`;
          assert.ok(surfaceInTheme(dark)({ background }), what);
        }
        await close();
      }
    }
  } finally {
    await script(app, `document.querySelector("[data-e2e-pick]")?.removeAttribute("data-e2e-pick");`);
    await app.invoke("settings_set_theme", { theme: "system" });
  }
});
