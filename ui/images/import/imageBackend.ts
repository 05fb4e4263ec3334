// The one way the user interface stores a picture: over the image-storage
// adapter, with the core's too-large-to-open refusal turned into its own error.
import type { ImageStorageAdapter, Unsubscribe } from "@/app/platform/adapters/types";
import type { ImageFormat } from "@/app/settings/globalSettings";
import { ImageTooLargeToOpenError } from "./errors";

export interface SaveImageRequest {
  imageId: string;
  mimeType: string;
  imageFormat?: ImageFormat;
  backgroundConversion?: boolean;
}

export interface StoredImage {
  url: string;
  width: number;
  height: number;
  thumbnailUrl?: string;
  pendingOptimization?: boolean;
}

export interface ImageBackend {
  saveImage(bytes: Uint8Array, request: SaveImageRequest): Promise<StoredImage>;
  onOptimized(listener: (notice: { imageId: string; url: string }) => void): Unsubscribe;
}

const TOO_LARGE_TO_OPEN = /^This image is too large to open \((\d+)×(\d+) pixels\)/;

function messageOf(error: unknown): string {
  if (typeof error === "string") return error;
  return error instanceof Error ? error.message : "";
}

export function createImageBackend(storage: ImageStorageAdapter): ImageBackend {
  return {
    async saveImage(bytes, { imageId, imageFormat = "original", backgroundConversion }) {
      try {
        const saved = await storage.saveImage(imageId, bytes, backgroundConversion ? { imageFormat, backgroundConversion: true } : { imageFormat });
        const stored: StoredImage = { url: saved.path, width: saved.width, height: saved.height };
        if (saved.thumbnailPath) stored.thumbnailUrl = saved.thumbnailPath;
        if (saved.pendingOptimization) stored.pendingOptimization = true;
        return stored;
      } catch (error) {
        const match = TOO_LARGE_TO_OPEN.exec(messageOf(error));
        if (match) throw new ImageTooLargeToOpenError(Number(match[1]), Number(match[2]));
        throw error;
      }
    },
    onOptimized(listener) {
      return storage.onImageOptimized((event) => listener({ imageId: event.imageId, url: event.optimizedPath }));
    },
  };
}
