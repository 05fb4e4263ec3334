/**
 * React bindings of the picture loader: `useProgressiveImageLoader` (one
 * view's loader over given caches), `useImageLoader` (the board view's:
 * the shared caches, the visible set, the full-picture rule with the zoom
 * debounced by 150 ms, the failure notices, external images as the load
 * epoch) and `useRenderImageMap` (the map the canvas draws from).
 */
import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import type { CanvasElement } from "@/elements/schema";
import { createLogger } from "@/app/platform/logger";
import type { NotificationService } from "@/app/notifications/notifications";
import { useDevicePixelRatio } from "@/canvas/devicePixelRatio";
import { fullImageCache, mainImageCache, thumbnailCache } from "./caches";
import { createFailureNotices } from "./failureNotices";
import { evictionCount, onEviction, type LRUImageCache } from "./lruImageCache";
import type { Picture } from "./picture";
import { ProgressiveImageLoader, type ImageElement, type ProgressiveCaches } from "./progressiveLoader";
import { isExternalSource } from "./sources";
import { shouldLoadFullImage, visibleImageIds, type ViewRect } from "./visibility";

export interface ProgressiveLoaderHookOptions {
  elements: readonly CanvasElement[];
  onImageLoad?: () => void;
  loadFn: (src: string) => Promise<Picture | null>;
  cache: LRUImageCache;
  progressive?: ProgressiveCaches;
  onLoadFailed?: (src: string) => void;
  failedImageCooldownMs?: number;
  visibleImageIds?: ReadonlySet<string>;
  maxConcurrentLoads?: number;
  loadEpoch?: unknown;
}

export interface ImageLoaderApi {
  imageCacheVersion: number;
  getImageForElement(el: ImageElement): Picture | undefined;
  peekImageForElement(el: ImageElement): Picture | undefined;
  isFullImageLoaded(el: ImageElement): boolean;
  reloadImage(el: ImageElement): void;
}

export function useProgressiveImageLoader(options: ProgressiveLoaderHookOptions): ImageLoaderApi {
  const latest = useRef(options);
  latest.current = options;
  const [version, setVersion] = useState(0);
  const [loader] = useState(
    () =>
      new ProgressiveImageLoader({
        loadFn: (src) => latest.current.loadFn(src),
        cache: options.cache,
        progressive: options.progressive,
        failedImageCooldownMs: options.failedImageCooldownMs,
        maxConcurrentLoads: options.maxConcurrentLoads,
        onImageLoad: () => {
          setVersion((v) => v + 1);
          latest.current.onImageLoad?.();
        },
        onLoadFailed: (src) => latest.current.onLoadFailed?.(src),
      }),
  );
  useEffect(() => () => loader.dispose(), [loader]);
  const rule = options.progressive?.shouldLoadFullFor;
  useEffect(() => {
    loader.update({ elements: options.elements, visibleImageIds: options.visibleImageIds, shouldLoadFullFor: rule, loadEpoch: options.loadEpoch });
  }, [loader, options.elements, options.visibleImageIds, rule, options.loadEpoch]);
  return useMemo(
    () => ({
      imageCacheVersion: version,
      getImageForElement: (el) => loader.getImageForElement(el),
      peekImageForElement: (el) => loader.peekImageForElement(el),
      isFullImageLoaded: (el) => loader.isFullImageLoaded(el),
      reloadImage: (el) => {
        loader.reloadImage(el);
        setVersion((v) => v + 1);
      },
    }),
    [loader, version],
  );
}

/** The last value that stayed unchanged for `ms`. */
function useDebounced<T>(value: T, ms: number): T {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const timer = setTimeout(() => setSettled(value), ms);
    return () => clearTimeout(timer);
  }, [value, ms]);
  return settled;
}

export function useVisibleImageIds(elements: readonly CanvasElement[], view: ViewRect | null | undefined): ReadonlySet<string> | undefined {
  const previous = useRef<ReadonlySet<string> | undefined>(undefined);
  const known = view !== null && view !== undefined;
  const { zoom, panX, panY, canvasWidth, canvasHeight } = view ?? { zoom: 0, panX: 0, panY: 0, canvasWidth: 0, canvasHeight: 0 };
  return useMemo(() => {
    previous.current = visibleImageIds(elements, known ? { zoom, panX, panY, canvasWidth, canvasHeight } : null, previous.current);
    return previous.current;
  }, [elements, known, zoom, panX, panY, canvasWidth, canvasHeight]);
}

export interface BoardImageLoaderOptions {
  elements: readonly CanvasElement[];
  onImageLoad?: () => void;
  zoom: number;
  selectedIds: readonly string[];
  viewport: ViewRect | null;
  /** The open board; a new board restarts the external-images notice window. */
  boardId: string | null;
  allowExternalImages: boolean;
  loadFn: (src: string) => Promise<Picture | null>;
  notifications: Pick<NotificationService, "warning" | "error">;
}

const boardLog = createLogger({ module: "useImageLoader", bridgeToCore: false });

export function useImageLoader(options: BoardImageLoaderOptions) {
  const zoom = useDebounced(options.zoom, 150);
  const ratio = useDevicePixelRatio();
  const selected = useMemo(() => new Set(options.selectedIds), [options.selectedIds]);
  const shouldLoadFullFor = useMemo(() => (el: ImageElement) => shouldLoadFullImage(el, zoom, selected, ratio), [zoom, selected, ratio]);
  const progressive = useMemo<ProgressiveCaches>(() => ({ thumbnailCache, fullImageCache, shouldLoadFullFor }), [shouldLoadFullFor]);
  const visible = useVisibleImageIds(options.elements, options.viewport);

  const latest = useRef(options);
  latest.current = options;
  const [notices] = useState(() =>
    createFailureNotices({
      isBlockedExternal: (src) => !latest.current.allowExternalImages && isExternalSource(src),
      hasThumbnail: (src) => latest.current.elements.some((el) => el.type === "image" && el.src === src && !!el.thumbnailSrc),
      notifications: { warning: (...a) => latest.current.notifications.warning(...a), error: (...a) => latest.current.notifications.error(...a) },
      warn: (message) => boardLog.warn(message),
    }),
  );
  useEffect(() => notices.resetWindow(), [notices, options.boardId]);

  const api = useProgressiveImageLoader({
    elements: options.elements,
    onImageLoad: options.onImageLoad,
    loadFn: options.loadFn,
    cache: mainImageCache,
    progressive,
    onLoadFailed: (src) => notices.onLoadFailed(src),
    visibleImageIds: visible,
    loadEpoch: options.allowExternalImages,
  });
  return useMemo(() => ({ imageCache: mainImageCache, ...api }), [api]);
}

function subscribeEvictions(listener: () => void) {
  return onEviction(listener);
}

/** Map from `src` to the picture the canvas should draw, rebuilt only when something it shows changed. */
export function useRenderImageMap(options: {
  elements: readonly CanvasElement[];
  peekImageForElement: (el: ImageElement) => Picture | undefined;
  cacheVersion: number;
}): ReadonlyMap<string, Picture> {
  const evictions = useSyncExternalStore(subscribeEvictions, evictionCount, evictionCount);
  const listRef = useRef<readonly ImageElement[]>([]);
  const list = useMemo(() => {
    const next = options.elements.filter((el): el is ImageElement => el.type === "image");
    const prev = listRef.current;
    if (prev.length === next.length && next.every((el, i) => el.src === prev[i]!.src && el.thumbnailSrc === prev[i]!.thumbnailSrc)) return prev;
    listRef.current = next;
    return next;
  }, [options.elements]);
  const { peekImageForElement, cacheVersion } = options;
  return useMemo(() => {
    void cacheVersion;
    void evictions;
    const map = new Map<string, Picture>();
    for (const el of list) {
      const picture = peekImageForElement(el);
      if (picture) map.set(el.src, picture);
    }
    return map;
  }, [list, peekImageForElement, cacheVersion, evictions]);
}
