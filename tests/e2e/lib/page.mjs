// Helpers for driving a program's current page, shared by the test files. Each takes the
// `Program` that startProgram() answered as its first argument.
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";

// Calls a command and fails the test on an error text; answers the command's value.
export async function ok(app, cmd, args) {
  const answer = await app.invoke(cmd, args);
  assert.equal(answer.err, undefined, `${cmd}: ${answer.err}`);
  return answer.ok;
}

// The panel starts slid out (no pointer events) until the native side shows it; pinned, it stays.
export async function showPanel(app) {
  assert.deepEqual(await app.invoke("panel_show", {}), { ok: null });
  await app.driver.wait(
    () => app.driver.executeScript(`return !!document.querySelector(".panel-shell:not(.slide-out)");`),
    5000,
    "the panel did not slide in",
  );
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

// Polls until `probe` answers something `done` accepts and answers that; otherwise saves the
// screenshot `shot` (when given) and fails with the last answer.
export async function waitUntil(app, probe, done, what, { timeoutMs = 5000, shot } = {}) {
  let last;
  try {
    await app.driver.wait(async () => {
      last = await probe();
      return done(last);
    }, timeoutMs);
  } catch {
    if (shot) await app.screenshot(shot);
    assert.fail(`${what}: last seen ${JSON.stringify(last)}`);
  }
  return last;
}
