// The program as its pages see it: the side panel's page reaches the native side through the
// bridge, failures arrive as plain texts, messages without the run's key are refused, and window
// `main` has the configured size; long answers are fetched by the window that asked, once.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { PRODUCT_NAME, PRODUCT_VERSION, startProgram } from "./lib/program.mjs";

let app;
before(async () => {
  app = await startProgram();
});
after(async () => {
  await app?.stop();
});

test("the session starts on window main, whose page gets health's product name and version", async () => {
  const label = await app.driver.executeScript("return window.__VODED__.label;");
  assert.equal(label, "main");
  const { ok: health, err } = await app.invoke("health");
  assert.equal(err, undefined);
  assert.equal(health.app, PRODUCT_NAME);
  assert.equal(health.version, PRODUCT_VERSION);
  // The program runs on the test's own data folder.
  assert.equal(health.dataDir, app.dirs.data);
  assert.equal(await app.driver.getTitle(), PRODUCT_NAME);
  await app.screenshot("main-panel");
});

test("failed commands reject with the plain error text, unchanged", async () => {
  const cases = [
    { cmd: "no_such_command", args: {}, err: "Command no_such_command not found" },
    { cmd: "settings_set_theme", args: {}, err: "invalid args `theme` for command `settings_set_theme`: command settings_set_theme missing required key theme" },
    { cmd: "settings_set_theme", args: { theme: "purple" }, err: "Неизвестная тема" },
  ];
  for (const c of cases) {
    assert.deepEqual(await app.invoke(c.cmd, c.args), { err: c.err }, `${c.cmd} ${JSON.stringify(c.args)}`);
  }
});

test("a shared answer that has not changed is the same frozen value; a changed one, or a failure, is not", async () => {
  const result = await app.driver.executeAsyncScript(`
    const done = arguments[0];
    const bridge = window.__VODED__;
    const shared = { shared: true };
    (async () => {
      const list = { mode: "allActive", groupIds: ["all"] };
      await bridge.invoke("task_create", { title: "Задача" });
      const first = await bridge.invoke("voded_list", list, shared);
      const again = await bridge.invoke("voded_list", list, shared);
      const plain = await bridge.invoke("voded_list", list);
      let mutation = "none";
      try { first.push(1); } catch (e) { mutation = e.constructor.name; }
      await bridge.invoke("task_create", { title: "Новая" });
      const changed = await bridge.invoke("voded_list", list, shared);
      const failure = await bridge.invoke("voded_list", { mode: 5 }, shared).then(() => "answered", (e) => e);
      const afterFailure = await bridge.invoke("voded_list", list, shared);
      // A value handed out once is frozen too, once the frame that shows it has been painted.
      const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      for (const until = Date.now() + 5000; !Object.isFrozen(changed) && Date.now() < until;) await frame();
      return {
        onceFrozen: Object.isFrozen(changed) && Object.isFrozen(changed[0]),
        same: again === first,
        frozen: Object.isFrozen(first) && Object.isFrozen(first[0]) && Object.isFrozen(first[0].tags),
        plainFrozen: Object.isFrozen(plain),
        plainEqual: JSON.stringify(plain) === JSON.stringify(first),
        mutation,
        changed: changed !== first,
        titles: changed.map((t) => t.title).sort(),
        failure,
        keptAfterFailure: afterFailure === changed,
      };
    })().then(done, (e) => done({ thrown: String(e) }));`);
  assert.deepEqual(result, {
    onceFrozen: true,
    same: true,
    frozen: true,
    plainFrozen: false,
    plainEqual: true,
    mutation: "TypeError",
    changed: true,
    titles: ["Задача", "Новая"],
    failure: "invalid args `mode` for command `voded_list`: invalid type: integer `5`, expected a string",
    keptAfterFailure: true,
  });
});

test("a message without the run's invoke key is refused and runs nothing", async () => {
  const post = (message) =>
    app.driver.executeAsyncScript(
      `const [text, done] = arguments;
       window.webkit.messageHandlers.voded.postMessage(text).then(
         (reply) => done({ reply }), (error) => done({ rejected: String(error) }));`,
      JSON.stringify(message),
    );
  const setDark = { cmd: "settings_set_theme", args: { theme: "dark" } };
  for (const message of [{ ...setDark, key: "0".repeat(64) }, setDark, { ...setDark, key: null }]) {
    const answer = await post(message);
    assert.deepEqual(answer, { reply: JSON.stringify({ err: "invalid invoke key" }) }, JSON.stringify(message));
  }
  const { ok: settings } = await app.invoke("settings_get");
  assert.equal(settings.theme, "system");
  assert.equal(await app.driver.executeScript("return document.documentElement.getAttribute('data-theme');"), null);
});

test("window main has the configured inner size of 380 x 900", async () => {
  const native = await app.windowGeometry(PRODUCT_NAME);
  assert.deepEqual({ width: native.width, height: native.height }, { width: 380, height: 900 });
  const rect = await app.driver.manage().window().getRect();
  assert.deepEqual({ width: rect.width, height: rect.height }, { width: 380, height: 900 });
});

test("a window the driver opens is a page of the program with a label of its own", async () => {
  const main = await app.driver.getWindowHandle();
  await app.driver.switchTo().newWindow("window");
  try {
    await app.waitForPanel();
    assert.equal(await app.driver.executeScript("return window.__VODED__.label;"), "webdriver-1");
    assert.equal((await app.invoke("health")).ok?.app, PRODUCT_NAME);
  } finally {
    await app.driver.close();
    await app.driver.switchTo().window(main);
  }
  assert.equal(await app.switchToWindow("main"), main);
  assert.deepEqual(await app.driver.getAllWindowHandles(), [main]);
});

test("a long answer is fetched whole by the id in its reply, once, and only by its own window", async () => {
  // Enough tasks for an answer past the reply's size limit; the page keeps the first id it is told
  // to fetch instead of fetching it.
  const made = await app.driver.executeAsyncScript(`
    const done = arguments[0];
    (async () => {
      const bridge = window.__VODED__;
      const list = { mode: "allActive", groupIds: ["all"] };
      for (let i = 0; i < 150; i++) await bridge.invoke("task_create", { title: "Длинная задача " + i + "·".repeat(200) });
      const tasks = await bridge.invoke("voded_list", list);
      const fetch = window.fetch;
      let kept = null;
      window.fetch = (url, options) => {
        if (kept) return fetch(url, options);
        kept = String(url);
        return Promise.resolve(new Response('{"ok":"held back"}'));
      };
      const heldBack = await bridge.invoke("voded_list", list);
      window.fetch = fetch;
      return { count: tasks.length, heldBack, kept };
    })().then(done, (e) => done({ thrown: String(e) }));`);
  assert.ok(made.count >= 150, JSON.stringify(made));
  assert.equal(made.heldBack, "held back");
  assert.match(made.kept, /^voded:\/\/localhost\/answer\/[0-9a-f]{64}$/);

  const read = (url) =>
    app.driver.executeAsyncScript(
      `const done = arguments[1];
       fetch(arguments[0]).then((r) => r.text().then((t) => done({ status: r.status, length: t.length })), (e) => done({ thrown: String(e) }));`,
      url,
    );
  const main = await app.driver.getWindowHandle();
  await app.driver.switchTo().newWindow("window");
  try {
    await app.waitForPanel();
    assert.deepEqual(await read(made.kept), { status: 404, length: 9 });
  } finally {
    await app.driver.close();
    await app.driver.switchTo().window(main);
  }
  const first = await read(made.kept);
  assert.equal(first.status, 200);
  assert.ok(first.length > 64 * 1024, JSON.stringify(first));
  assert.deepEqual(await read(made.kept), { status: 404, length: 9 });
  assert.deepEqual(await read(made.kept.replace(/[0-9a-f]{64}$/, "0".repeat(64))), { status: 404, length: 9 });
});
