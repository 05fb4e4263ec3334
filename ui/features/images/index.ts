// The image feature's board-page bindings: the open board's pictures on the
// canvas (and their cloud thumbnails), the image import, and the crop editor
// opened from an image's menu ("Crop…").
import type { BoardPageExtension } from "@/boards/page/extensions";
import { imageCacheExtension as cache } from "./boardPageImages";
import { useThumbnailBackfill } from "./thumbnailBackfill";
import { CropEditorOverlay } from "./CropEditorOverlay";

export const imageCacheExtension: BoardPageExtension = {
  ...cache,
  useCanvasProps: () => {
    useThumbnailBackfill();
    return cache.useCanvasProps?.() ?? {};
  },
};

export const imageCropExtension: BoardPageExtension = { id: "image-crop", Overlay: CropEditorOverlay };

export { imageImportExtension, boardFileImport } from "./boardImageImport";
export { openCropEditor, closeCropEditor, isCropEditorOpen } from "./cropEditorStore";
export { reloadImage, getImageForElement } from "./boardPageImages";
