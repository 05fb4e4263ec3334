// The core's picture commands, typed: the page's one way to them. Each call
// rejects with the transport's `CoreError` (the core's text unchanged).
import { invoke } from "../transport";

export interface SaveImageRequest {
  imageId: string;
  imageFormat: "original" | "webp";
  backgroundConversion?: boolean;
}

export interface SaveImageAnswer {
  id: string;
  path: string;
  width: number;
  height: number;
  thumbnail_path?: string | null;
  pending_optimization?: boolean;
}

export const imagesClient = {
  saveImage: (data: Uint8Array, request: SaveImageRequest) =>
    invoke<SaveImageAnswer>("save_image", data, {
      headers: {
        "x-image-id": request.imageId,
        "x-image-format": request.imageFormat,
        "x-background-conversion": request.backgroundConversion ? "true" : "false",
      },
    }),
  loadImage: (imagePath: string) => invoke<ArrayBuffer>("load_image", { imagePath }),
  loadCloudImage: (storagePath: string) => invoke<ArrayBuffer>("load_cloud_image", { storagePath }),
  deleteImage: (imagePath: string) => invoke<void>("delete_image", { imagePath }),
  cleanupOrphanImages: (images: string[], gcStartTimestamp: number) => invoke<unknown>("cleanup_orphan_images", { images, gcStartTimestamp }),
  backfillCloudThumbnails: (boardId: string, candidates: Array<{ id: string; src: string }>) =>
    invoke<unknown>("backfill_cloud_thumbnails", { boardId, candidates }),
  /** Makes the missing thumbnails of the boards' local pictures; progress arrives as "image-migration-progress". */
  migrateImages: () => invoke<ImageMigrationResult>("migrate_images"),
};

export interface ImageMigrationResult {
  thumbnails_generated: number;
  skipped?: number;
  errors: number;
  error_messages?: string[];
}

export interface ImageMigrationProgress {
  phase: "scanning" | "processing" | "complete" | string;
  processed?: number;
  total?: number;
  current_image?: string | null;
}
