// Helpers for driving a program's current page, shared by the test files. Each takes the
// `Program` that startProgram() answered as its first argument.
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { readFile } from "node:fs/promises";
import { clickAt, outOfSight, screenSize } from "./desktop.mjs";
import { coloursIn, decodePng } from "./png.mjs";
import { PRODUCT_NAME } from "./program.mjs";
import { waitFor } from "./wait.mjs";
import { findWindows, geometryOf, titlePattern } from "./x11.mjs";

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

// The local calendar date `days` from today as "YYYY-MM-DD" (noon, so no clock change moves it).
export function dateKey(days = 0) {
  const d = new Date();
  d.setHours(12, 0, 0, 0);
  d.setDate(d.getDate() + days);
  const pad = (n) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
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

// How many colour dots each element matching `css` draws: its `.tag-dot` elements plus a
// generated ::before box, in document order.
export function dotCounts(app, css) {
  return script(
    app,
    `return [...document.querySelectorAll(arguments[0])].map((chip) => {
       const before = getComputedStyle(chip, "::before").content;
       return chip.querySelectorAll(".tag-dot").length + (before && before !== "none" && before !== "normal" ? 1 : 0);
     });`,
    css,
  );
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

// The native window of the current page: the one of the program's windows with that title that is
// on screen and has the page's size (a task window is built out of sight first, and other windows
// may share a title), waiting up to 10 s for it; its geometry and the page's pixel ratio.
export async function pageWindow(app, title = PRODUCT_NAME) {
  const page = await script(app, "return { width: innerWidth, height: innerHeight, ratio: devicePixelRatio };");
  const screen = await screenSize();
  const sameSize = (g) =>
    Math.abs(g.width - page.width * page.ratio) <= 1 && Math.abs(g.height - page.height * page.ratio) <= 1;
  const [g] = await waitFor(
    async () => {
      const ids = await findWindows(titlePattern(title), { pid: app.programPid() });
      const found = await Promise.all(ids.map(geometryOf));
      return found.filter((w) => !outOfSight(w, screen) && sameSize(w));
    },
    (list) => list.length === 1,
    { timeoutMs: 10000, what: `one window titled "${title}" of the page's size on screen` },
  );
  return { ...g, ratio: g.width / page.width };
}

// The screen point of an element's centre, moved by dx, dy page pixels.
export async function screenPoint(app, css, { title = PRODUCT_NAME, dx = 0, dy = 0 } = {}) {
  const at = await script(
    app,
    `const r = document.querySelector(arguments[0])?.getBoundingClientRect();
     return r ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;`,
    css,
  );
  assert.ok(at, `no element ${css}`);
  const g = await pageWindow(app, title);
  return { x: g.x + (at.x + dx) * g.ratio, y: g.y + (at.y + dy) * g.ratio };
}

// A real click of the pointer (X input, as a person's mouse) on an element's centre; `button` 3
// is the right button. The window manager gives the clicked window the keyboard focus.
export async function realClick(app, css, { button = 1, title, dx, dy } = {}) {
  const at = await screenPoint(app, css, { title, dx, dy });
  await clickAt(at.x, at.y, button);
}

// What an element is drawn with on screen, read from a screenshot of the current window (the
// drawn pixels, not the computed style): { background, ink } as [r, g, b], ink being the colour
// that stands out most from the background (its text). The screenshot is saved as `shot`.
// WebKit may hand out a frame painted before the page's latest change (a theme switched a moment
// ago), so with `accept` the screenshot is taken again until the colours pass it or the time is
// up; the last colours read are returned either way, for the caller's assertion to name. `area`
// picks the part of the element's rectangle (page pixels) that is read: by default the inside of
// its border and rounded corners; `near` ([r, g, b]) adds `nearCount`, the pixels of that colour.
export function drawnColours(app, css, shot, { accept = () => true, timeoutMs = 3000, area = insideBorder, near } = {}) {
  const read = async () => {
    const rect = await script(
      app,
      `const r = document.querySelector(arguments[0])?.getBoundingClientRect();
       return r ? { x: r.left, y: r.top, width: r.width, height: r.height, ratio: window.devicePixelRatio } : null;`,
      css,
    );
    assert.ok(rect, `no element ${css}`);
    const image = decodePng(await readFile(await app.screenshot(shot)));
    const part = area(rect);
    return coloursIn(image, {
      x: part.x * rect.ratio,
      y: part.y * rect.ratio,
      width: part.width * rect.ratio,
      height: part.height * rect.ratio,
    }, near);
  };
  return waitFor(read, accept, { timeoutMs, intervalMs: 100, lastOnTimeout: true });
}

function insideBorder({ x, y, width, height }) {
  const inset = 3;
  return { x: x + inset, y: y + inset, width: width - 2 * inset, height: height - 2 * inset };
}
