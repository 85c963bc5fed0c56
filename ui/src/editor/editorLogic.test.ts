import { describe, expect, it } from "vitest";
import type { StoredMedia } from "../api/types";
import {
  kImageSizeLimit,
  linkAnswer,
  openPreview,
  stepPreview,
  storeImageBatch,
  type DocImage,
  type ImageFile,
} from "./editorLogic";

describe("linkAnswer", () => {
  it.each([
    ["cancel", null, { kind: "cancel" }],
    ["an empty answer removes the link", "", { kind: "unset" }],
    ["blanks only remove the link", "   ", { kind: "unset" }],
    ["https, trimmed", "  https://example.com/a ", { kind: "set", href: "https://example.com/a" }],
    ["http in upper case", "HTTP://EXAMPLE.COM", { kind: "set", href: "HTTP://EXAMPLE.COM" }],
    ["the prefilled scheme alone is an address", "https://", { kind: "set", href: "https://" }],
    ["no scheme", "example.com", { kind: "invalid", message: "Ссылка должна начинаться с http:// или https://" }],
    ["another scheme", "ftp://example.com", { kind: "invalid", message: "Ссылка должна начинаться с http:// или https://" }],
    ["a script address", "javascript:alert(1)", { kind: "invalid", message: "Ссылка должна начинаться с http:// или https://" }],
  ])("%s", (_name, answer, expected) => {
    expect(linkAnswer(answer)).toEqual(expected);
  });
});

interface TestFile extends ImageFile {
  read: boolean;
}

function file(name: string, size: number): TestFile {
  const f: TestFile = {
    name,
    size,
    read: false,
    arrayBuffer: async () => {
      f.read = true;
      return new Uint8Array([size % 256, 1, 2]).buffer;
    },
  };
  return f;
}

function media(url: string): StoredMedia {
  return { sha256: "", ext: "png", mime: "image/png", url };
}

describe("storeImageBatch", () => {
  it("stores files one after another and goes on past files that fail", async () => {
    const log: string[] = [];
    let pending = 0;
    const files = [
      file("a.png", 10),
      file("huge.png", kImageSizeLimit + 1),
      file("edge.png", kImageSizeLimit),
      file("broken.png", 12),
      file("b.png", 13),
    ];
    await storeImageBatch(files, {
      store: async (bytes) => {
        // A second store while one is under way would interleave the images.
        expect(pending).toBe(0);
        pending++;
        await new Promise((r) => setTimeout(r, 1));
        pending--;
        if (bytes[0] === 12) throw "Неподдерживаемый формат изображения";
        return media(`ref-${bytes[0]}`);
      },
      insert: (f, url) => log.push(`insert ${f.name} ${url}`),
      error: (message) => log.push(`error ${message}`),
    });
    expect(log).toEqual([
      "insert a.png ref-10",
      "error Файл больше 20 МБ",
      `insert edge.png ref-${kImageSizeLimit % 256}`,
      "error Неподдерживаемый формат изображения",
      "insert b.png ref-13",
    ]);
    // The limit is checked before the bytes are even read.
    expect(files[1].read).toBe(false);
  });

  it("passes an Error's message on unchanged", async () => {
    const errors: string[] = [];
    await storeImageBatch([file("a.png", 1)], {
      store: () => Promise.reject(new Error("disk full")),
      insert: () => {
        throw new Error("must not insert");
      },
      error: (m) => errors.push(m),
    });
    expect(errors).toEqual(["disk full"]);
  });
});

describe("image preview", () => {
  const els = ["e1", "e2", "e3"].map((name) => ({ name }));
  const three: DocImage<object>[] = [
    { el: els[0], url: "u1", pos: 1 },
    { el: els[1], url: "u2", pos: 5 },
    { el: els[2], url: "u1", pos: 9 },
  ];

  it.each([
    ["the clicked element", { el: els[1], url: "u2", pos: 5 }, 1, 3],
    ["a twin URL shows the clicked element, not the first", { el: els[2], url: "u1", pos: 9 }, 2, 3],
    ["an element not found falls back to its URL", { el: {}, url: "u2", pos: 0 }, 1, 3],
    ["an unknown image is appended", { el: {}, url: "u9", pos: 0 }, 3, 4],
  ])("opens on %s", (_name, clicked, index, count) => {
    const state = openPreview(three, clicked);
    expect(state.index).toBe(index);
    expect(state.images).toHaveLength(count);
    expect(state.images[index].url).toBe(clicked.url);
  });

  it("wraps around at both ends", () => {
    const state = openPreview(three, three[2]);
    expect(stepPreview(state, 1).index).toBe(0);
    expect(stepPreview({ ...state, index: 0 }, -1).index).toBe(2);
    expect(stepPreview({ ...state, index: 0 }, 1).index).toBe(1);
  });

  it("stays on a single image", () => {
    const single = openPreview([three[0]], three[0]);
    expect(stepPreview(single, 1)).toBe(single);
    expect(stepPreview(single, -1)).toBe(single);
  });
});
