// Choosing a colour for a new group or tag that stands apart from the colours already in use.
import { ColorPalette } from "./tables";

type Lab = [number, number, number];

const kHexColor = /^#[0-9A-F]{6}$/;

function decodeSrgb(channel: number): number {
  const c = channel / 255;
  return c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
}

// OKLab as published by Björn Ottosson; `hex` is "#RRGGBB" in upper case.
function toOklab(hex: string): Lab {
  const r = decodeSrgb(parseInt(hex.slice(1, 3), 16));
  const g = decodeSrgb(parseInt(hex.slice(3, 5), 16));
  const b = decodeSrgb(parseInt(hex.slice(5, 7), 16));
  const l = Math.cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const m = Math.cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const s = Math.cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return [
    0.2104542553 * l + 0.793617785 * m - 0.0040720468 * s,
    1.9779984951 * l - 2.428592205 * m + 0.4505937099 * s,
    0.0259040371 * l + 0.7827717662 * m - 0.808675766 * s,
  ];
}

function distance2(a: Lab, b: Lab): number {
  return (a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2 + (a[2] - b[2]) ** 2;
}

/**
 * An unused palette colour as far as possible (in OKLab) from every colour in use; when the whole
 * palette is taken, the palette colour used the fewest times. Answered in lower case.
 */
export function pickDistinctColor(used: readonly unknown[]): string {
  const counts = new Map<string, number>();
  for (const entry of used) {
    if (typeof entry !== "string") continue;
    const colour = entry.trim().toUpperCase();
    if (colour) counts.set(colour, (counts.get(colour) ?? 0) + 1);
  }

  const candidates = ColorPalette.filter((c) => !counts.has(c));
  if (candidates.length > 0) {
    const usedLab = [...counts.keys()].filter((c) => kHexColor.test(c)).map(toOklab);
    if (usedLab.length === 0) return candidates[0].toLowerCase();
    let best = candidates[0];
    let bestDistance = -1;
    for (const candidate of candidates) {
      const lab = toOklab(candidate);
      const nearest = Math.min(...usedLab.map((u) => distance2(lab, u)));
      if (nearest > bestDistance) {
        best = candidate;
        bestDistance = nearest;
      }
    }
    return best.toLowerCase();
  }

  let best = ColorPalette[0];
  for (const colour of ColorPalette) {
    if ((counts.get(colour) ?? 0) < (counts.get(best) ?? 0)) best = colour;
  }
  return best.toLowerCase();
}

/** The colour a new group or tag gets unless the user picks one: as far as can be from every group's and tag's. */
export function colorForNewLabel(
  groups: readonly { color: unknown }[],
  tags: readonly { color: unknown }[],
): string {
  return pickDistinctColor([...groups.map((g) => g.color), ...tags.map((t) => t.color)]);
}
