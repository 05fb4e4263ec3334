// The desktop image-storage adapter over the image commands.
import { imagesClient } from "../core/images";
import { shellClient } from "../core/shell";
import { subscribeAsync } from "../subscribeAsync";
import type { ImageStorageAdapter, SavedImage } from "./types";
import { createLogger } from "../logger";

const log = createLogger();

const IMAGE_FORMATS = ["original", "webp"] as const;

function requirePath(imagePath: unknown): asserts imagePath is string {
  if (typeof imagePath !== "string" || imagePath === "") throw new Error("imagePath must be a non-empty string");
}


export function createDesktopImageStorageAdapter(): ImageStorageAdapter {
  return {
    async saveImage(imageId, data, options): Promise<SavedImage> {
      if (typeof imageId !== "string" || imageId === "") throw new Error("imageId must be a non-empty string");
      if (!(data instanceof Uint8Array) || data.length === 0) throw new Error("imageData must be a non-empty Uint8Array");
      if (typeof options !== "object" || options === null) throw new Error("options must be an object");
      if (!IMAGE_FORMATS.includes(options.imageFormat)) {
        throw new Error(`imageFormat must be one of: ${IMAGE_FORMATS.join(", ")}`);
      }
      const answer = await imagesClient.saveImage(data, { imageId, imageFormat: options.imageFormat, backgroundConversion: options.backgroundConversion });
      return {
        id: answer.id,
        path: answer.path,
        width: answer.width,
        height: answer.height,
        thumbnailPath: answer.thumbnail_path ?? null,
        pendingOptimization: answer.pending_optimization ?? false,
      };
    },
    async loadImage(imagePath) {
      requirePath(imagePath);
      return imagesClient.loadImage(imagePath);
    },
    async deleteImage(imagePath) {
      requirePath(imagePath);
      await imagesClient.deleteImage(imagePath);
    },
    cleanupOrphanImages(images, gcStartTimestamp) {
      return imagesClient.cleanupOrphanImages(images, gcStartTimestamp);
    },
    onImageOptimized(handler) {
      return subscribeAsync(
        () =>
          shellClient.listen<{ image_id: string; original_path: string; optimized_path: string }>("image-optimized", (event) =>
            handler({
              imageId: event.payload.image_id,
              originalPath: event.payload.original_path,
              optimizedPath: event.payload.optimized_path,
            }),
          ),
        (error) => log.error("Failed to set up image-optimized listener:", error),
      );
    },
  };
}
