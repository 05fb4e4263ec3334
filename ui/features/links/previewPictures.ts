/**
 * Uploaded link preview pictures (data URLs held by the link itself) for the
 * canvas. The board's image loader serves only image elements, so the link
 * renderer looks here when the canvas's image map lacks the picture; a
 * picture that finishes loading asks for a new frame.
 */
import { elementRenderers, type ElementRenderer } from "@/canvas/render/elementRenderers";
import type { DrawableImage, DrawElementContext, ImageMap } from "@/canvas/render/context";

const MAX_PICTURES = 64;
const pictures = new Map<string, HTMLImageElement>();
let onLoaded: (() => void) | null = null;

/** Who to tell when a picture has loaded (the open canvas). */
export function setPreviewLoadedListener(listener: (() => void) | null): void {
  onLoaded = listener;
}

export function previewPicture(src: string): DrawableImage | undefined {
  if (!src.startsWith("data:image/") || typeof Image === "undefined") return undefined;
  let picture = pictures.get(src);
  if (!picture) {
    if (pictures.size >= MAX_PICTURES) pictures.delete(pictures.keys().next().value!);
    picture = new Image();
    picture.decoding = "async";
    picture.onload = () => onLoaded?.();
    picture.src = src;
    pictures.set(src, picture);
  }
  return picture;
}

const withPreviews = (images: ImageMap): ImageMap => ({ get: (src) => images.get(src) ?? previewPicture(src) });

/** The link drawer, with an inline (data:) preview picture loaded here when the image cache has none. */
export const drawLinkWithPreview: ElementRenderer<"link"> = (ctx, el, dc: DrawElementContext) => {
  elementRenderers.link(ctx, el, el.previewImageSrc?.startsWith("data:") ? { ...dc, images: withPreviews(dc.images) } : dc);
};
