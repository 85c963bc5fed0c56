import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// A stand-in for the parts of the page the font code touches: the root element's inline style, the
// document's font set and FontFace, and the bridge answering font_file_read.
class FakeStyle {
  props = new Map<string, string>();
  setProperty(name: string, value: string) {
    this.props.set(name, value);
  }
  removeProperty(name: string) {
    this.props.delete(name);
  }
}

class FakeFace {
  constructor(
    readonly family: string,
    readonly source: ArrayBuffer,
  ) {}
  load() {
    const first = new Uint8Array(this.source)[0];
    return first === 0xff ? Promise.reject(new Error("not a font")) : Promise.resolve(this);
  }
}

let style: FakeStyle;
let fonts: Set<FakeFace>;
let reads: { name: string; resolve: (b64: string) => void; reject: (e: unknown) => void }[];

async function freshModule() {
  vi.resetModules();
  return import("./font");
}

const flush = () => new Promise((r) => setTimeout(r, 0));
const fontBytes = (tag: number) => btoa(String.fromCharCode(tag, 1, 0, 0));

beforeEach(() => {
  style = new FakeStyle();
  fonts = new Set();
  reads = [];
  vi.stubGlobal("document", { documentElement: { style }, fonts });
  vi.stubGlobal("FontFace", FakeFace);
  vi.stubGlobal("window", {
    __VODED__: {
      invoke: (cmd: string, args: { name: string }) => {
        expect(cmd).toBe("font_file_read");
        return new Promise((resolve, reject) => reads.push({ name: args.name, resolve, reject }));
      },
    },
  });
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("applyFont", () => {
  it("writes family, colour and scale onto the root element", async () => {
    const { applyFont } = await freshModule();
    applyFont({ fontFamily: "Georgia", fontColor: " #A1B2C3 ", fontSize: 14, fontFile: "" });
    expect(Object.fromEntries(style.props)).toEqual({
      "--font-family": `"Georgia", "Segoe UI Variable Text", "Segoe UI", system-ui, -apple-system, sans-serif`,
      "--text": "#A1B2C3",
      "--font-scale": "1.0769230769230769",
    });
    expect(reads).toEqual([]);
  });

  it.each([["red"], [""], ["#12345"], [undefined]])("drops the text colour for %j", async (colour) => {
    const { applyFont } = await freshModule();
    style.setProperty("--text", "#000000");
    style.setProperty("--font-family", "x");
    applyFont({ fontFamily: "  ", fontColor: colour, fontSize: 13 });
    expect(style.props.has("--text")).toBe(false);
    expect(style.props.has("--font-family")).toBe(false);
    expect(style.props.get("--font-scale")).toBe("1");
  });

  it("prefers the font file over the family", async () => {
    const { applyFont } = await freshModule();
    applyFont({ fontFamily: "Arial", fontColor: "", fontSize: 13, fontFile: " my-1a2b3c4d.ttf " });
    expect(style.props.get("--font-family")).toMatch(/^"Brenvo Voded Custom Font", "Segoe UI Variable Text"/);
    expect(reads.map((r) => r.name)).toEqual(["my-1a2b3c4d.ttf"]);
  });

  it("takes the settings answer as it is", async () => {
    const { applyFont } = await freshModule();
    applyFont({ theme: "dark", fontFamily: "Verdana", fontColor: "", fontSize: 99, fontFile: "" } as never);
    expect(style.props.get("--font-scale")).toBe(String(20 / 13));
  });
});

describe("loadFontFile", () => {
  it("keeps only the face of the last request, whichever answer comes first", async () => {
    const { loadFontFile } = await freshModule();
    const first = loadFontFile("a.ttf");
    const second = loadFontFile("b.ttf");
    reads[1].resolve(fontBytes(2));
    await second;
    reads[0].resolve(fontBytes(1));
    await first;
    expect([...fonts].map((f) => new Uint8Array(f.source)[0])).toEqual([2]);
    expect([...fonts][0].family).toBe("Brenvo Voded Custom Font");
  });

  it("asks again for a file whose load failed, but not for one already loaded", async () => {
    const { loadFontFile } = await freshModule();
    const bad = loadFontFile("bad.ttf");
    reads[0].resolve(btoa("\xff\0\0\0"));
    await bad;
    expect(console.warn).toHaveBeenCalledWith("Не удалось загрузить шрифт из файла", expect.anything());
    expect(fonts.size).toBe(0);

    const retry = loadFontFile("bad.ttf");
    expect(reads).toHaveLength(2);
    reads[1].resolve(fontBytes(3));
    await retry;
    expect(fonts.size).toBe(1);

    await loadFontFile("bad.ttf");
    expect(reads).toHaveLength(2);
  });

  it("removes the face when the file is cleared", async () => {
    const { loadFontFile } = await freshModule();
    const load = loadFontFile("a.ttf");
    reads[0].resolve(fontBytes(1));
    await load;
    expect(fonts.size).toBe(1);
    await loadFontFile("");
    expect(fonts.size).toBe(0);
  });

  it("treats a read error like a failed load and stays quiet when superseded", async () => {
    const { loadFontFile } = await freshModule();
    const stale = loadFontFile("a.ttf");
    loadFontFile("b.ttf");
    reads[0].reject("Файл шрифта не найден");
    await stale;
    await flush();
    expect(console.warn).not.toHaveBeenCalled();
    reads[1].reject("Файл шрифта не найден");
    await flush();
    expect(console.warn).toHaveBeenCalledTimes(1);
  });
});
