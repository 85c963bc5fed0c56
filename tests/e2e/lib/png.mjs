// Reads the PNG screenshots the driver takes (8-bit RGB or RGBA, not interlaced) into pixels, and
// tells what a part of the screen is drawn with: its commonest colour (the background) and the
// colour that stands out from it most (the text or the icon on it).
import { inflateSync } from "node:zlib";

// { width, height, at(x, y) -> [r, g, b] } of a PNG file's bytes.
export function decodePng(bytes) {
  let offset = 8;
  let header;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString("latin1", offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR") {
      header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9], interlace: body[12] };
    } else if (type === "IDAT") {
      data.push(body);
    }
    offset += 12 + length;
  }
  const channels = { 2: 3, 6: 4 }[header.colour];
  if (header.depth !== 8 || !channels || header.interlace !== 0) {
    throw new Error(`unsupported PNG: ${JSON.stringify(header)}`);
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = header.width * channels;
  const pixels = Buffer.alloc(stride * header.height);
  for (let y = 0; y < header.height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const left = i >= channels ? pixels[y * stride + i - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const upLeft = y > 0 && i >= channels ? pixels[(y - 1) * stride + i - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = left;
      else if (filter === 2) predictor = up;
      else if (filter === 3) predictor = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
        predictor = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      pixels[y * stride + i] = (line[i] + predictor) & 0xff;
    }
  }
  return {
    width: header.width,
    height: header.height,
    at: (x, y) => [...pixels.subarray(y * stride + x * channels, y * stride + x * channels + 3)],
  };
}

// Relative luminance (WCAG) of an [r, g, b] colour, 0 for black to 1 for white.
export function luminance([r, g, b]) {
  const lin = (c) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

// The WCAG contrast ratio of two colours, 1 (the same) to 21 (black on white).
export function contrast(a, b) {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

// { background, ink } of the pixels inside a rectangle of the image; with a colour `near`, also
// `nearCount`: how many of them are that colour, give or take 24 in each channel.
export function coloursIn(image, { x, y, width, height }, near) {
  const counts = new Map();
  const seen = [];
  let nearCount = 0;
  for (let py = Math.max(0, Math.round(y)); py < Math.min(image.height, Math.round(y + height)); py++) {
    for (let px = Math.max(0, Math.round(x)); px < Math.min(image.width, Math.round(x + width)); px++) {
      const c = image.at(px, py);
      const key = c.join(",");
      counts.set(key, (counts.get(key) ?? 0) + 1);
      seen.push(c);
      if (near && c.every((v, i) => Math.abs(v - near[i]) <= 24)) nearCount++;
    }
  }
  const [top] = [...counts.entries()].sort((a, b) => b[1] - a[1]);
  const background = top[0].split(",").map(Number);
  const ink = seen.reduce((best, c) => (contrast(c, background) > contrast(best, background) ? c : best), background);
  return near ? { background, ink, nearCount } : { background, ink };
}

// Whether a drawn background is a surface of the dark (or light) theme.
export const surfaceInTheme = (dark) => ({ background }) => (dark ? luminance(background) < 0.1 : luminance(background) > 0.6);

// Whether drawn colours look like a field of the dark (or light) theme with readable text.
export const drawnInTheme = (dark) => (colours) => surfaceInTheme(dark)(colours) && contrast(colours.background, colours.ink) >= 4.5;

// The smallest rectangle holding every pixel inside `rect` that is `colour`, give or take 24 in
// each channel (a field drawn in that colour, with what is written on it), or null without one.
export function boxOfColour(image, { x, y, width, height }, colour) {
  let box = null;
  for (let py = Math.max(0, Math.round(y)); py < Math.min(image.height, Math.round(y + height)); py++) {
    for (let px = Math.max(0, Math.round(x)); px < Math.min(image.width, Math.round(x + width)); px++) {
      if (!image.at(px, py).every((v, i) => Math.abs(v - colour[i]) <= 24)) continue;
      box = box
        ? { x0: Math.min(box.x0, px), y0: Math.min(box.y0, py), x1: Math.max(box.x1, px), y1: Math.max(box.y1, py) }
        : { x0: px, y0: py, x1: px, y1: py };
    }
  }
  return box && { x: box.x0, y: box.y0, width: box.x1 - box.x0 + 1, height: box.y1 - box.y0 + 1 };
}
