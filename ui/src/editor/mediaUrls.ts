// Stored images in task HTML. The stored form keeps the reference "brenvo-media://{sha256}/{ext}"
// in an image's src and data-media-src; the editor shows the file through the asset scheme, so its
// display form has the asset URL in src and only data-media-src still holds the reference.
import { assetUrl } from "../api/bridge";

export const kMediaScheme = "brenvo-media://";

const kMediaExts = ["png", "jpg", "gif", "webp", "bmp"];
const kSha256 = /^[0-9a-fA-F]{64}$/;

export interface MediaRef {
  /** The digest as written in the reference (case kept). */
  sha: string;
  /** The extension in lower case. */
  ext: string;
}

export function parseMediaUrl(text: string): MediaRef | null {
  if (!text.startsWith(kMediaScheme)) return null;
  const parts = text.slice(kMediaScheme.length).split("/");
  if (parts.length < 2) return null;
  const [sha, rawExt] = parts;
  const ext = rawExt.toLowerCase();
  if (!kSha256.test(sha) || !kMediaExts.includes(ext)) return null;
  return { sha, ext };
}

// A stored reference becomes the asset URL of its file in the data folder's media folder; any
// other source (an asset URL already, a web address) is shown as it is.
export function mediaDisplaySrc(text: string, dataDir: string): string {
  if (text === "") return "";
  const ref = parseMediaUrl(text);
  if (!ref) return text;
  const sep = dataDir.includes("\\") ? "\\" : "/";
  return assetUrl(`${dataDir}${sep}media${sep}${ref.sha}.${ref.ext}`);
}

// The stored form of the editor's HTML: every image that knows its reference gets it back in src.
// Parsed and serialised by the web view itself, so the card compares texts in one serialisation.
export function restoreMediaSrc(html: string): string {
  const doc = new DOMParser().parseFromString(html, "text/html");
  for (const img of Array.from(doc.querySelectorAll("img"))) {
    const ref = img.getAttribute("data-media-src");
    if (ref) img.setAttribute("src", ref);
  }
  return doc.body.innerHTML;
}

interface FileLike {
  type: string;
}

export function imageFiles<F extends FileLike>(files: ArrayLike<F> | null | undefined): F[] {
  if (!files) return [];
  return Array.from(files).filter((f) => f.type.startsWith("image/"));
}
