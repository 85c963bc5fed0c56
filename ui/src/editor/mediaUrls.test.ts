import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { imageFiles, mediaDisplaySrc, parseMediaUrl, restoreMediaSrc } from "./mediaUrls";

const sha = "ab".repeat(32);
const SHA = sha.toUpperCase();

beforeEach(() => {
  vi.stubGlobal("window", { __VODED__: { assetUrl: (p: string) => `asset://localhost/${encodeURIComponent(p)}` } });
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("parseMediaUrl", () => {
  it.each([
    ["a lower-case reference", `brenvo-media://${sha}/png`, { sha, ext: "png" }],
    ["upper-case digits and extension", `brenvo-media://${SHA}/JPG`, { sha: SHA, ext: "jpg" }],
    ["parts after the extension are ignored", `brenvo-media://${sha}/webp/extra`, { sha, ext: "webp" }],
    ["a digest one digit short", `brenvo-media://${sha.slice(1)}/png`, null],
    ["a digest one digit long", `brenvo-media://${sha}a/png`, null],
    ["a non-hex digit", `brenvo-media://${"g" + sha.slice(1)}/png`, null],
    ["an extension that is not stored", `brenvo-media://${sha}/svg`, null],
    ["no extension", `brenvo-media://${sha}`, null],
    ["an empty extension", `brenvo-media://${sha}/`, null],
    ["another scheme", `https://${sha}/png`, null],
    ["the scheme in upper case", `BRENVO-MEDIA://${sha}/png`, null],
  ])("%s", (_name, text, expected) => {
    expect(parseMediaUrl(text)).toEqual(expected);
  });
});

describe("mediaDisplaySrc", () => {
  it.each([
    ["a stored reference under a slash path", `brenvo-media://${sha}/png`, "/home/u/.local/share/voded",
      `/home/u/.local/share/voded/media/${sha}.png`],
    ["a backslash path joins with backslashes", `brenvo-media://${sha}/gif`, "C:\\Users\\u\\voded",
      `C:\\Users\\u\\voded\\media\\${sha}.gif`],
    ["digits as written, extension lowered", `brenvo-media://${SHA}/BMP`, "/d", `/d/media/${SHA}.bmp`],
  ])("%s", (_name, src, dataDir, path) => {
    expect(mediaDisplaySrc(src, dataDir)).toBe(`asset://localhost/${encodeURIComponent(path)}`);
  });

  it.each([
    ["empty text", ""],
    ["a web address", "https://example.com/a.png"],
    ["an asset URL already shown", "asset://localhost/%2Fd%2Fmedia%2Fx.png"],
    ["a malformed reference", `brenvo-media://${sha.slice(2)}/png`],
    ["a reference with an unknown extension", `brenvo-media://${sha}/tiff`],
  ])("%s stays as it is", (_name, src) => {
    expect(mediaDisplaySrc(src, "/d")).toBe(src);
  });
});

// A document of images only: enough to see which sources are written back and what is answered.
class FakeImg {
  constructor(private attrs: Record<string, string>) {}
  getAttribute(n: string) {
    return this.attrs[n] ?? null;
  }
  setAttribute(n: string, v: string) {
    this.attrs[n] = v;
  }
  get outerHTML() {
    return `<img ${Object.entries(this.attrs).map(([k, v]) => `${k}="${v}"`).join(" ")}>`;
  }
}

function stubParser(imgs: FakeImg[]) {
  const parsed: [string, string][] = [];
  vi.stubGlobal(
    "DOMParser",
    class {
      parseFromString(html: string, type: string) {
        parsed.push([html, type]);
        return {
          querySelectorAll: (sel: string) => (sel === "img" ? imgs : []),
          body: { get innerHTML() { return imgs.map((i) => i.outerHTML).join(""); } },
        };
      }
    },
  );
  return parsed;
}

describe("restoreMediaSrc", () => {
  it("writes the reference back into src only where the image knows one", () => {
    const ref = `brenvo-media://${sha}/png`;
    const parsed = stubParser([
      new FakeImg({ src: "asset://localhost/x", "data-media-src": ref, width: "360" }),
      new FakeImg({ src: "https://example.com/a.png" }),
      new FakeImg({ src: "asset://localhost/y", "data-media-src": "" }),
    ]);
    expect(restoreMediaSrc("<p>x</p>")).toBe(
      `<img src="${ref}" data-media-src="${ref}" width="360">` +
        `<img src="https://example.com/a.png">` +
        `<img src="asset://localhost/y" data-media-src="">`,
    );
    expect(parsed).toEqual([["<p>x</p>", "text/html"]]);
  });
});

describe("imageFiles", () => {
  it("keeps image files in their order", () => {
    const files = [
      { name: "a.png", type: "image/png" },
      { name: "notes.txt", type: "text/plain" },
      { name: "b.svg", type: "image/svg+xml" },
      { name: "blob", type: "" },
    ];
    expect(imageFiles(files).map((f) => f.name)).toEqual(["a.png", "b.svg"]);
  });

  it.each([null, undefined])("a missing list (%s) gives none", (files) => {
    expect(imageFiles(files)).toEqual([]);
  });
});
