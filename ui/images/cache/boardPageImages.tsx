/**
 * Puts the open board's pictures on its canvas: a board-page extension whose
 * overlay (drawing nothing) runs the board view's loader against the board
 * store, publishes the render map, and whose canvas props hand that map and
 * the downscaled-copy picker to the canvas. Keeping the loader in the
 * overlay means pans and edits re-render only it, not the whole page; the
 * page re-renders when the map changes.
 *
 * A finished background conversion (`image-optimized`) renames a stored
 * picture; its cached pictures serve the new name at once, so the element
 * does not blank out while the same picture loads again.
 */
import { useEffect, useMemo, useSyncExternalStore } from "react";
import { registerBoardPageExtension } from "@/boards/page/extensions";
import { useBoardStore } from "@/boards/store/boardStore";
import { useAdapters } from "@/app/platform/AdapterProvider";
import { invoke } from "@/app/platform/transport";
import { notifications } from "@/app/notifications/notifications";
import type { ImageMap, ImageVariantPicker } from "@/canvas/render/context";
import { fullImageCache, mainImageCache } from "./caches";
import { useAllowExternalImages, readAllowExternalImages } from "./externalImagesSetting";
import { createSourceLoader, type SourceLoader } from "./loadImageSource";
import { getMipImage } from "./mipImages";
import type { Picture } from "./picture";
import { useImageLoader, useRenderImageMap } from "./useImageLoader";

let published: ReadonlyMap<string, Picture> = new Map();
const listeners = new Set<() => void>();
function publish(map: ReadonlyMap<string, Picture>) {
  if (map === published) return;
  published = map;
  for (const listener of [...listeners]) listener();
}
const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => listeners.delete(listener);
};
const snapshot = () => published;

const pickImageVariant: ImageVariantPicker = (image, targetWidth, src) => (src ? getMipImage(src, image, targetWidth) : image);

/** Carries the cached pictures of a renamed stored file over to its new name. */
export function carryOverRenamedPicture(originalPath: string, optimizedPath: string): void {
  if (!originalPath || !optimizedPath || originalPath === optimizedPath) return;
  for (const cache of [fullImageCache, mainImageCache]) {
    const picture = cache.peek(originalPath);
    if (picture && !cache.has(optimizedPath)) cache.set(optimizedPath, picture);
  }
}

function useSourceLoader(): SourceLoader {
  const { imageStorage } = useAdapters();
  return useMemo(
    () =>
      createSourceLoader({
        loadImage: (name) => imageStorage.loadImage(name),
        loadCloudImage: (storagePath) => invoke<ArrayBuffer>("load_cloud_image", { storagePath }),
        allowExternalImages: readAllowExternalImages,
      }),
    [imageStorage],
  );
}

function BoardImagesLoader() {
  const elements = useBoardStore((s) => s.elements);
  const selectedIds = useBoardStore((s) => s.selectedIds);
  const viewport = useBoardStore((s) => s.viewport);
  const canvasSize = useBoardStore((s) => s.canvasSize);
  const boardId = useBoardStore((s) => s.currentBoard?.id ?? null);
  const allowExternalImages = useAllowExternalImages();
  const loadFn = useSourceLoader();
  const { imageStorage } = useAdapters();

  const view = useMemo(
    () => ({ zoom: viewport.zoom, panX: viewport.panX, panY: viewport.panY, canvasWidth: canvasSize.width, canvasHeight: canvasSize.height }),
    [viewport.zoom, viewport.panX, viewport.panY, canvasSize.width, canvasSize.height],
  );
  const loader = useImageLoader({ elements, zoom: viewport.zoom, selectedIds, viewport: view, boardId, allowExternalImages, loadFn, notifications });
  const map = useRenderImageMap({ elements, peekImageForElement: loader.peekImageForElement, cacheVersion: loader.imageCacheVersion });

  useEffect(() => publish(map), [map]);
  useEffect(() => () => publish(new Map()), []);
  useEffect(() => imageStorage.onImageOptimized((e) => carryOverRenamedPicture(e.originalPath, e.optimizedPath)), [imageStorage]);
  return null;
}

function useCanvasProps(): { imageCache: ImageMap; pickImageVariant: ImageVariantPicker } {
  const map = useSyncExternalStore(subscribe, snapshot, snapshot);
  return { imageCache: map, pickImageVariant };
}

registerBoardPageExtension({ id: "images-cache", useCanvasProps, Overlay: BoardImagesLoader });
