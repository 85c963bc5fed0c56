// Helpers for driving a program's current page, shared by the test files. Each takes the
// `Program` that startProgram() answered as its first argument.
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { waitFor } from "./wait.mjs";

// Calls a command and fails the test on an error text; answers the command's value.
export async function ok(app, cmd, args) {
  const answer = await app.invoke(cmd, args);
  assert.equal(answer.err, undefined, `${cmd}: ${answer.err}`);
  return answer.ok;
}

// The panel starts slid out (no pointer events) until the native side shows it; pinned, it stays.
export async function showPanel(app) {
  assert.deepEqual(await app.invoke("panel_show", {}), { ok: null });
  await waitFor(() => exists(app, ".panel-shell:not(.slide-out)"), Boolean, { what: "the panel sliding in" });
  const pin = await app.driver.findElement(By.css('[data-testid="pin-button"]'));
  if ((await pin.getAttribute("aria-pressed")) !== "true") await pin.click();
}

export function script(app, code, ...args) {
  return app.driver.executeScript(code, ...args);
}

// The text of every element matching `css`, in document order.
export function texts(app, css) {
  return script(app, `return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);`, css);
}

// Whether an element matches `css` in the current page.
export function exists(app, css) {
  return script(app, `return !!document.querySelector(arguments[0]);`, css);
}

// The first matching element's text as the page holds it (the driver's visible-text rules do not
// matter here), or null without one.
export function textOf(app, css) {
  return script(app, `return document.querySelector(arguments[0])?.textContent ?? null;`, css);
}

// Elements may sit below the fold of a scrolling list: bring them into view first.
export async function click(app, css) {
  const el = await app.driver.findElement(By.css(css));
  await app.driver.executeScript(`arguments[0].scrollIntoView({ block: "nearest" });`, el);
  await el.click();
}

// waitFor on the current page: polls until `probe` answers something `done` accepts and answers
// that; otherwise saves the screenshot `shot` (when given) and fails with `what` and the last answer.
export function waitUntil(app, probe, done, what, { timeoutMs = 5000, shot } = {}) {
  return waitFor(probe, done, { timeoutMs, what, onTimeout: shot ? () => app.screenshot(shot) : undefined });
}
