// The page's theme: the stored one is applied when the page loads, and theme-changed switches it
// in place, whoever sends it.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startProgram } from "./lib/program.mjs";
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
