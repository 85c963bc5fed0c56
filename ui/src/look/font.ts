// The user's interface font: a family by name, a text colour, a size, or a font file of their own
// from the data folder, applied to the root element.
import { BackendApi } from "../api/backend";
import type { FontSettings } from "../api/types";

export const kCustomFontFace = "Brenvo Voded Custom Font";
export const kFontFallbackStack = `"Segoe UI Variable Text", "Segoe UI", system-ui, -apple-system, sans-serif`;
export const kDefaultTextColor = "#24221e";
const kColorPattern = /^#[0-9a-fA-F]{6}$/;
const kDefaultFontSize = 13;

/** A family name that cannot break out of the quoted CSS value it is written into. */
export function cleanFontFamily(text: unknown): string {
  const raw = typeof text === "string" ? text : "";
  return raw.replace(/["'\\;{}<>\u0000-\u001F]/g, "").trim().slice(0, 120);
}

export function clampFontSize(value: unknown): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return kDefaultFontSize;
  return Math.min(20, Math.max(9, Math.round(value)));
}

export function bytesToBase64(bytes: Uint8Array): string {
  // String.fromCharCode takes its bytes as arguments: a whole file at once would overflow the stack.
  let binary = "";
  for (let at = 0; at < bytes.length; at += 32768) {
    binary += String.fromCharCode(...bytes.subarray(at, at + 32768));
  }
  return btoa(binary);
}

/** Throws on text that is not base64. */
export function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text.replace(/\s+/g, ""));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// One face at most per page; each request bumps the generation, and an answer that arrives after a
// newer request is dropped, so the last request wins whatever order the answers come in.
let loadedFace: FontFace | null = null;
let requestedName = "";
let generation = 0;

export async function loadFontFile(name: string): Promise<void> {
  if (name === requestedName) return;
  requestedName = name;
  const mine = ++generation;
  if (loadedFace) {
    document.fonts.delete(loadedFace);
    loadedFace = null;
  }
  if (!name) return;
  try {
    const base64 = await BackendApi.readFontFile(name);
    if (generation !== mine) return;
    const bytes = base64ToBytes(base64);
    const face = new FontFace(kCustomFontFace, bytes.slice().buffer);
    await face.load();
    if (generation !== mine) return;
    if (loadedFace) document.fonts.delete(loadedFace);
    loadedFace = face;
    document.fonts.add(face);
  } catch (error) {
    if (generation !== mine) return;
    // Forgotten, so that asking for the same file again tries again.
    requestedName = "";
    console.warn("Не удалось загрузить шрифт из файла", error);
  }
}

/** Applies FontSettings (or the settings answer, which carries the same keys) to the root element. */
export function applyFont(font: Partial<FontSettings> | null | undefined): void {
  const style = document.documentElement.style;
  const file = typeof font?.fontFile === "string" ? font.fontFile.trim() : "";
  void loadFontFile(file);

  const family = file ? kCustomFontFace : cleanFontFamily(font?.fontFamily);
  if (family) style.setProperty("--font-family", `"${family}", ${kFontFallbackStack}`);
  else style.removeProperty("--font-family");

  // Set on the root element itself, so it wins over both themes' text colour.
  const color = typeof font?.fontColor === "string" ? font.fontColor.trim() : "";
  if (kColorPattern.test(color)) style.setProperty("--text", color);
  else style.removeProperty("--text");

  style.setProperty("--font-scale", String(clampFontSize(font?.fontSize) / kDefaultFontSize));
}

/** The text colour in force, as the starting value of a colour picker. */
export function currentTextColor(): string {
  const value = getComputedStyle(document.documentElement).getPropertyValue("--text").trim();
  return kColorPattern.test(value) ? value : kDefaultTextColor;
}
