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
import type { BoardPageExtension } from "@/boards/page/extensions";
import { boardStore, useBoardStore } from "@/boards/store/boardStore";
import { useAdapters } from "@/app/platform/AdapterProvider";
import { imagesClient } from "@/app/platform/core/images";
import { notifications } from "@/app/notifications/notifications";
import type { ImageMap, ImageVariantPicker } from "@/canvas/render/context";
import { carryOverRenamedPicture } from "@/images/cache/caches";
import { useAllowExternalImages, readAllowExternalImages } from "@/images/cache/externalImagesSetting";
import { createSourceLoader, type SourceLoader } from "@/images/cache/loadImageSource";
import { getMipImage } from "@/images/cache/mipImages";
import type { Picture } from "@/images/cache/picture";
import { useImageLoader, useRenderImageMap } from "@/images/cache/useImageLoader";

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

function useSourceLoader(): SourceLoader {
  const { imageStorage } = useAdapters();
  return useMemo(
    () =>
      createSourceLoader({
        loadImage: (name) => imageStorage.loadImage(name),
        loadCloudImage: imagesClient.loadCloudImage,
        allowExternalImages: readAllowExternalImages,
      }),
    [imageStorage],
  );
}

type BoardLoader = ReturnType<typeof useImageLoader>;
let currentLoader: BoardLoader | null = null;

/** Loads an image element's picture of the open board again from storage ("Reload Image"). */
export function reloadImage(imageId: string): void {
  const el = boardStore.store.getState().elements.find((e) => e.id === imageId);
  if (el?.type === "image") currentLoader?.reloadImage(el);
}

/** The best loaded picture of an image element of the open board (the crop editor's picture), if any. */
export function getImageForElement(imageId: string): Picture | undefined {
  const el = boardStore.store.getState().elements.find((e) => e.id === imageId);
  return el?.type === "image" ? currentLoader?.getImageForElement(el) : undefined;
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
  useEffect(() => {
    currentLoader = loader;
  }, [loader]);
  useEffect(
    () => () => {
      currentLoader = null;
      publish(new Map());
    },
    [],
  );
  useEffect(() => imageStorage.onImageOptimized((e) => carryOverRenamedPicture(e.originalPath, e.optimizedPath)), [imageStorage]);
  return null;
}

function useCanvasProps(): { imageCache: ImageMap; pickImageVariant: ImageVariantPicker } {
  const map = useSyncExternalStore(subscribe, snapshot, snapshot);
  return { imageCache: map, pickImageVariant };
}

export const imageCacheExtension: BoardPageExtension = { id: "images-cache", useCanvasProps, Overlay: BoardImagesLoader };
