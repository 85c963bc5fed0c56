// The editor's image node: TipTap's block image that also keeps the stored reference. Written to
// HTML, a stored reference in src becomes the asset URL of the file (so the web view can load it)
// and data-media-src carries the reference on, from which the stored form is restored on save.
import { Image, type ImageOptions } from "@tiptap/extension-image";
import { mediaDisplaySrc } from "./mediaUrls";

export interface MediaImageOptions extends ImageOptions {
  /** The data folder whose media folder holds the stored files. */
  dataDir: string;
}

export const MediaImage = Image.extend<MediaImageOptions>({
  addOptions() {
    return {
      ...(this.parent?.() as ImageOptions),
      inline: false,
      // An image given as a data URL is not read at all: content keeps references, never bytes.
      allowBase64: false,
      resize: false,
      dataDir: "",
    };
  },

  addAttributes() {
    return {
      ...this.parent?.(),
      src: {
        default: null,
        parseHTML: (el: HTMLElement) => el.getAttribute("src"),
        renderHTML: (attrs: Record<string, unknown>) =>
          typeof attrs.src === "string" ? { src: mediaDisplaySrc(attrs.src, this.options.dataDir) } : {},
      },
      mediaSrc: {
        default: null,
        parseHTML: (el: HTMLElement) => el.getAttribute("data-media-src"),
        renderHTML: (attrs: Record<string, unknown>) => (attrs.mediaSrc ? { "data-media-src": attrs.mediaSrc } : {}),
      },
      width: {
        default: null,
        parseHTML: (el: HTMLElement) => el.getAttribute("width"),
        renderHTML: (attrs: Record<string, unknown>) =>
          attrs.width !== null && attrs.width !== undefined && attrs.width !== "" ? { width: attrs.width } : {},
      },
    };
  },
});
