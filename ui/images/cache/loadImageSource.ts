/**
 * Turns an element's `src` into a decoded picture. Stored pictures come from
 * the core's `load_image` (a cloud storage path falls back to
 * `load_cloud_image`); https, data and blob sources load directly; external
 * addresses are refused while external images are off. Only a bare file name
 * ever reaches `load_image`. The loader never rejects: a failure is logged
 * and answers null.
 */
import { createLogger, type Logger } from "@/app/platform/logger";
import { imagesClient } from "@/app/platform/core/images";
import { readAllowExternalImages } from "./externalImagesSetting";
import { rememberSourceBlob } from "./mipImages";
import type { Picture } from "./picture";
import { mimeTypeForName } from "@/images/import/fileTypes";
import { isCloudStoragePath, localFileName, sourceForLog, sourceKind } from "./sources";

export interface SourceLoaderDeps {
  loadImage(fileName: string): Promise<ArrayBuffer>;
  loadCloudImage(storagePath: string): Promise<ArrayBuffer>;
  allowExternalImages(): boolean;
  /** Loads a URL into a fresh picture element; answers null when it fails to load. */
  loadPicture?(url: string, crossOrigin: boolean): Promise<HTMLImageElement | null>;
  logger?: Logger;
}

export type SourceLoader = (src: string) => Promise<Picture | null>;

const causeText = (error: unknown) => (error instanceof Error ? error.message : String(error));

function loadPictureElement(url: string, crossOrigin: boolean): Promise<HTMLImageElement | null> {
  return new Promise((resolve) => {
    const img = new Image();
    if (crossOrigin) img.crossOrigin = "anonymous";
    img.onload = () => {
      // A picture that loads but fails to decode is still answered: the browser may draw it anyway.
      img.decode().then(
        () => resolve(img),
        () => resolve(img),
      );
    };
    img.onerror = () => resolve(null);
    img.src = url;
  });
}

export function createSourceLoader(deps: SourceLoaderDeps): SourceLoader {
  const log = deps.logger ?? createLogger({ module: "ImageLoader" });
  const loadPicture = deps.loadPicture ?? loadPictureElement;

  async function loadLocal(src: string): Promise<Picture | null> {
    if (src.includes("..") || src.includes("\0")) {
      log.warn("Refusing image path with traversal or null byte", sourceForLog(src));
      return null;
    }
    const name = localFileName(src);
    if (name === null) {
      log.warn("Refusing unsafe local image path", sourceForLog(src));
      return null;
    }
    let bytes: ArrayBuffer;
    try {
      bytes = await deps.loadImage(name);
    } catch (localError) {
      if (!isCloudStoragePath(src)) {
        log.error(`Failed to load local image ${sourceForLog(src)}: ${causeText(localError)}`);
        return null;
      }
      try {
        bytes = await deps.loadCloudImage(src);
      } catch (cloudError) {
        log.error(`Failed to load image ${sourceForLog(src)} locally (${causeText(localError)}) and from the cloud (${causeText(cloudError)})`);
        return null;
      }
    }
    const type = mimeTypeForName(name);
    const blob = type ? new Blob([bytes], { type }) : new Blob([bytes]);
    const url = URL.createObjectURL(blob);
    const picture = await loadPicture(url, false);
    if (!picture) {
      log.error("Failed to decode image", sourceForLog(src));
      URL.revokeObjectURL(url);
      return null;
    }
    rememberSourceBlob(picture, blob);
    return picture;
  }

  return async (src) => {
    try {
      switch (sourceKind(src, deps.allowExternalImages())) {
        case "external":
          log.warn("Blocked external image src (external images are off)", sourceForLog(src));
          return null;
        case "direct": {
          const picture = await loadPicture(src, true);
          if (!picture) log.warn("Failed to load remote image", sourceForLog(src));
          return picture;
        }
        default:
          return await loadLocal(src);
      }
    } catch (error) {
      log.error(`Failed to load image ${sourceForLog(src)}: ${causeText(error)}`);
      return null;
    }
  };
}

/** The program's source loader (the board view builds its own over its adapters). */
export const loadImageSource: SourceLoader = createSourceLoader({
  loadImage: imagesClient.loadImage,
  loadCloudImage: imagesClient.loadCloudImage,
  allowExternalImages: readAllowExternalImages,
});
