// The content editor in a task card: pasted images are stored in the data folder, shown from there
// through the asset scheme and saved as references; the preview walks the images and sets a width;
// spoilers start closed however they were left.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { deflateSync } from "node:zlib";
import { after, before, test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { startProgram } from "./lib/program.mjs";
import { ok, script, texts, waitUntil } from "./lib/page.mjs";

let app;
before(async () => {
  app = await startProgram();
});
after(async () => {
  await app?.stop();
});

// Polls until `probe` answers something `done` accepts; fails with the last answer and a screenshot.
const waitFor = (probe, done, what, timeoutMs) => waitUntil(app, probe, done, what, { timeoutMs, shot: `content-editor-${what}` });

// A solid-colour PNG, so that each colour is a file of its own with its own digest.
function png(width, height, [r, g, b]) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const byte of buf) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.from([0, ...Array.from({ length: width }, () => [r, g, b]).flat()]);
  const pixels = deflateSync(Buffer.concat(Array.from({ length: height }, () => row)));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", pixels),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");

// Pastes one image file into the editor as the clipboard would hand it over.
function pasteImage(name, bytes) {
  return script(app,
    `const file = new File([new Uint8Array(arguments[0])], arguments[1], { type: "image/png" });
     const data = new DataTransfer();
     data.items.add(file);
     document.querySelector(".card-editor").dispatchEvent(
       new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));`,
    [...bytes],
    name,
  );
}

// The images of the editor as the page has them, with whether each one's file has loaded.
const editorImages = () =>
  script(app, `return [...document.querySelectorAll(".card-editor img")].map((i) => ({
    ref: i.getAttribute("data-media-src"), width: i.getAttribute("width"), alt: i.getAttribute("alt"),
    asset: i.getAttribute("src") !== i.getAttribute("data-media-src"), loaded: i.complete && i.naturalWidth > 0 }));`);

async function openCard(task) {
  await app.switchToWindow("main");
  await ok(app, "task_window_open", { id: task.id });
  await app.switchToWindow(`task-${task.id}`);
  await waitFor(() => script(app, `return !!document.querySelector(".editor-surface:not(.editor-loading) .card-editor");`),
    Boolean, "editor-created", 10000);
}

async function closeCard(task) {
  await app.closeWindowFromPage(`document.querySelector(".card-close").click();`);
  return ok(app, "task_get", { id: task.id });
}

test("pasted images are stored, shown from the data folder, previewed and saved as references", async () => {
  const { dataDir } = await ok(app, "health", {});
  const task = await ok(app, "task_create", { title: "Скриншоты", content: "Вот они" });
  await openCard(task);

  const files = [png(8, 6, [200, 40, 40]), png(8, 6, [40, 200, 40]), png(8, 6, [40, 40, 200])];
  const refs = files.map((bytes) => `brenvo-media://${sha256(bytes)}/png`);
  const editor = await app.driver.findElement(By.css(".card-editor p"));
  await editor.click();
  await app.driver.actions().sendKeys(Key.END).perform();
  for (const [i, bytes] of files.entries()) {
    await pasteImage(`shot-${i + 1}.png`, bytes);
    await waitFor(editorImages, (imgs) => imgs.length === i + 1, `pasted-${i + 1}`);
  }

  // Each file lies in the media folder under its digest, and the page shows it through the asset
  // scheme rather than by the reference.
  for (const bytes of files) assert.ok(existsSync(join(dataDir, "media", `${sha256(bytes)}.png`)));
  const shown = await waitFor(editorImages, (imgs) => imgs.every((i) => i.loaded), "images-loaded");
  assert.deepEqual(shown, refs.map((ref, i) => ({ ref, width: "240", alt: `shot-${i + 1}.png`, asset: true, loaded: true })));

  // The second of three opens at 2 / 3; right from the third wraps to the first.
  const imgs = await app.driver.findElements(By.css(".card-editor img"));
  await script(app, `arguments[0].scrollIntoView({ block: "nearest" });`, imgs[1]);
  await imgs[1].click();
  await waitFor(() => texts(app, ".editor-preview-counter"), (t) => t[0] === "2 / 3", "preview-open");
  await app.driver.actions().sendKeys(Key.ARROW_RIGHT).perform();
  await app.driver.actions().sendKeys(Key.ARROW_RIGHT).perform();
  await waitFor(() => texts(app, ".editor-preview-counter"), (t) => t[0] === "1 / 3", "preview-wrapped");
  const large = await app.driver.findElement(By.xpath("//div[@class='editor-preview-sizes']/button[text()='L']"));
  await large.click();
  await waitFor(editorImages, (list) => list[0].width === "360", "width-set");

  // Escape closes the preview only: the card stays open.
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitFor(() => script(app, `return !!document.querySelector(".editor-preview");`), (open) => !open, "preview-closed");
  assert.deepEqual(await texts(app, ".confirm-title"), []);

  // Saved in the stored form: every image keeps its reference in src too.
  const saved = await waitFor(
    () => ok(app, "task_get", { id: task.id }),
    (t) => (t.contentHtml.match(/<img /g) ?? []).length === 3,
    "content-saved",
    10000,
  );
  const stored = [...saved.contentHtml.matchAll(/<img ([^>]*)>/g)].map((m) => ({
    src: /src="([^"]*)"/.exec(m[1])?.[1],
    ref: /data-media-src="([^"]*)"/.exec(m[1])?.[1],
    width: /width="([^"]*)"/.exec(m[1])?.[1],
  }));
  assert.deepEqual(stored, [
    { src: refs[0], ref: refs[0], width: "360" },
    { src: refs[1], ref: refs[1], width: "240" },
    { src: refs[2], ref: refs[2], width: "240" },
  ]);
  await app.screenshot("content-editor-images");
  await closeCard(task);
});

test("a spoiler opened before the card closed starts closed when it opens again", async () => {
  const task = await ok(app, "task_create", { title: "Спойлеры" });
  await ok(app, "task_update_content", {
    id: task.id,
    contentHtml: `<details><summary>Ответ</summary><div data-type="detailsContent"><p>сорок два</p></div></details>`,
  });
  await openCard(task);
  const content = () => script(app, `const c = document.querySelector('.card-editor [data-type="detailsContent"]');
    return { hidden: c.hidden, label: document.querySelector('.card-editor [data-type="details"] > button').title };`);
  assert.deepEqual(await content(), { hidden: true, label: "Развернуть спойлер" });
  await app.driver.findElement(By.css('.card-editor [data-type="details"] > button')).click();
  await waitFor(content, (c) => !c.hidden && c.label === "Свернуть спойлер", "spoiler-open");
  // Opening it is no change: the card has nothing to save.
  assert.deepEqual(await texts(app, ".card-saved"), ["Сохранено"]);

  const stored = await closeCard(task);
  assert.ok(!/open/.test(stored.contentHtml), stored.contentHtml);
  await openCard(task);
  assert.deepEqual(await content(), { hidden: true, label: "Развернуть спойлер" });
  await closeCard(task);
});

test("typed and pasted web addresses become links that survive saving", async () => {
  const task = await ok(app, "task_create", { title: "Ссылки", content: "Смотри" });
  await openCard(task);
  await app.driver.findElement(By.css(".card-editor p")).click();
  await app.driver.actions().sendKeys(Key.END, " https://example.org/a ").perform();
  await script(app,
    `const data = new DataTransfer();
     data.setData("text/plain", "и https://example.com/b");
     document.querySelector(".card-editor").dispatchEvent(
       new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));`,
  );
  await waitFor(() => texts(app, ".card-editor a"), (t) => t.length === 2, "links-made");
  const saved = await waitFor(
    () => ok(app, "task_get", { id: task.id }),
    (t) => t.contentHtml.includes("example.com/b"),
    "links-saved",
    10000,
  );
  assert.deepEqual(
    [...saved.contentHtml.matchAll(/<a ([^>]*)>([^<]*)<\/a>/g)].map((m) => [m[1], m[2]]),
    [
      ['href="https://example.org/a"', "https://example.org/a"],
      ['href="https://example.com/b"', "https://example.com/b"],
    ],
  );
  assert.equal(saved.contentText.replace(/\s+/g, " ").trim(), "Смотри https://example.org/a и https://example.com/b");
  await closeCard(task);
});
