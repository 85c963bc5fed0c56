// The editor's decisions that need no editor instance: image limits and the order in which a batch
// of images is stored, the link prompt's answer, and the image preview's list.
import { errorText } from "../api/errorText";
import type { StoredMedia } from "../api/types";

/** Images above this many bytes are refused before anything is sent (20 MiB). */
export const kImageSizeLimit = 20_971_520;
export const kImageTooLargeText = "Файл больше 20 МБ";
/** The width of an image as it is inserted. */
export const kInsertedImageWidth = 240;
/** The preview's width choices. */
export const kPreviewWidths: ReadonlyArray<readonly [string, number]> = [
  ["S", 160],
  ["M", 240],
  ["L", 360],
];
/** What the file chooser offers: the types that the back end stores. */
export const kImageAccept = "image/png,image/jpeg,image/gif,image/webp,image/bmp";

export const kLinkPromptText = "Адрес ссылки";
export const kLinkDefaultAddress = "https://";
export const kLinkSchemeText = "Ссылка должна начинаться с http:// или https://";

export type LinkAnswer =
  | { kind: "cancel" }
  | { kind: "unset" }
  | { kind: "set"; href: string }
  | { kind: "invalid"; message: string };

/** What the answer of the link prompt asks for; `null` is the prompt's cancel. */
export function linkAnswer(answer: string | null): LinkAnswer {
  if (answer === null) return { kind: "cancel" };
  const href = answer.trim();
  if (href === "") return { kind: "unset" };
  if (/^https?:\/\//i.test(href)) return { kind: "set", href };
  return { kind: "invalid", message: kLinkSchemeText };
}

export interface ImageFile {
  name: string;
  size: number;
  arrayBuffer(): Promise<ArrayBuffer>;
}

export interface StoreSteps<F extends ImageFile> {
  store(bytes: Uint8Array): Promise<StoredMedia>;
  /** Puts the stored image into the document. */
  insert(file: F, url: string): void;
  error(message: string): void;
}

// One file after another, so images land in the order they were given; a file that fails is
// reported and the rest of the batch goes on.
export async function storeImageBatch<F extends ImageFile>(files: readonly F[], steps: StoreSteps<F>): Promise<void> {
  for (const file of files) {
    if (file.size > kImageSizeLimit) {
      steps.error(kImageTooLargeText);
      continue;
    }
    try {
      const bytes = new Uint8Array(await file.arrayBuffer());
      const media = await steps.store(bytes);
      steps.insert(file, media.url);
    } catch (e) {
      steps.error(errorText(e));
    }
  }
}

export interface PreviewImage {
  url: string;
  pos: number;
}

export interface PreviewState {
  images: PreviewImage[];
  index: number;
}

export interface DocImage<E> extends PreviewImage {
  el: E;
}

/**
 * The preview's list when it opens on `clicked`: the document's images in order; the shown one is
 * the clicked element, else the first image with its URL, else the clicked image appended.
 */
export function openPreview<E>(images: readonly DocImage<E>[], clicked: DocImage<E>): PreviewState {
  const list = images.map(({ url, pos }) => ({ url, pos }));
  let index = images.findIndex((img) => img.el === clicked.el);
  if (index < 0) index = images.findIndex((img) => img.url === clicked.url);
  if (index < 0) {
    list.push({ url: clicked.url, pos: clicked.pos });
    index = list.length - 1;
  }
  return { images: list, index };
}

/** Moves the shown image by `delta`, wrapping at both ends; a single image stays. */
export function stepPreview(state: PreviewState, delta: number): PreviewState {
  const n = state.images.length;
  if (n < 2) return state;
  return { ...state, index: (((state.index + delta) % n) + n) % n };
}
