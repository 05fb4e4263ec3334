/**
 * One view's picture loader: for the image elements near the view it loads
 * the thumbnail first and the full picture only when the view needs it, at
 * most `maxConcurrentLoads` at a time (a source never twice at once), into
 * the shared caches. Repaints after loads are coalesced to one per animation
 * frame. Failures are reported at most once per source within the cooldown.
 * After `dispose` nothing commits or reports any more.
 *
 * `update` runs a pass whenever one of its inputs changed (by identity; the
 * image list is rebuilt only when an image's id, src, thumbnailSrc or size
 * changed, so an unrelated edit runs no pass).
 */
import type { CanvasElement, ElementOf } from "@/elements/schema";
import type { LRUImageCache } from "./lruImageCache";
import { invalidateImageMips } from "./mipImages";
import type { Picture } from "./picture";

export type ImageElement = ElementOf<"image">;

export interface ProgressiveCaches {
  thumbnailCache: LRUImageCache;
  fullImageCache: LRUImageCache;
  shouldLoadFullFor: (element: ImageElement) => boolean;
}

export interface ProgressiveLoaderOptions {
  loadFn: (src: string) => Promise<Picture | null>;
  cache: LRUImageCache;
  progressive?: ProgressiveCaches;
  onImageLoad?: () => void;
  onLoadFailed?: (src: string) => void;
  failedImageCooldownMs?: number;
  maxConcurrentLoads?: number;
  requestFrame?: (cb: () => void) => number;
  cancelFrame?: (id: number) => void;
  now?: () => number;
}

export interface LoaderInputs {
  elements: readonly CanvasElement[];
  visibleImageIds?: ReadonlySet<string>;
  shouldLoadFullFor?: (element: ImageElement) => boolean;
  loadEpoch?: unknown;
}

type Commit = (picture: Picture) => void;

const sameImage = (a: ImageElement, b: ImageElement) =>
  a === b || (a.id === b.id && a.src === b.src && a.thumbnailSrc === b.thumbnailSrc && a.width === b.width && a.height === b.height);

/** The non-placeholder image elements in board order; `previous` when nothing relevant changed. */
export function imageList(elements: readonly CanvasElement[], previous?: readonly ImageElement[]): readonly ImageElement[] {
  const list = elements.filter((el): el is ImageElement => el.type === "image" && !el.isPlaceholder);
  if (previous && previous.length === list.length && list.every((el, i) => sameImage(el, previous[i]!))) return previous;
  return list;
}

export class ProgressiveImageLoader {
  private readonly o: Required<Omit<ProgressiveLoaderOptions, "progressive" | "onImageLoad" | "onLoadFailed">> & ProgressiveLoaderOptions;
  private images: readonly ImageElement[] = [];
  private lastInputs: { images: readonly ImageElement[] | null; visible: unknown; rule: unknown; epoch: unknown } = { images: null, visible: undefined, rule: undefined, epoch: undefined };
  private seenSrcs: Set<string> | null = null;
  private queue: { src: string; commit: Commit }[] = [];
  private readonly queued = new Set<string>();
  private readonly running = new Set<string>();
  private readonly failedAt = new Map<string, number>();
  private frame: number | null = null;
  private alive = true;
  /** Raised with every coalesced repaint; the render map rebuilds on it. */
  version = 0;

  constructor(options: ProgressiveLoaderOptions) {
    this.o = {
      failedImageCooldownMs: 5000,
      maxConcurrentLoads: 6,
      requestFrame: (cb) => requestAnimationFrame(cb),
      cancelFrame: (id) => cancelAnimationFrame(id),
      now: () => Date.now(),
      // Options given as undefined keep their defaults.
      ...(Object.fromEntries(Object.entries(options).filter(([, v]) => v !== undefined)) as ProgressiveLoaderOptions),
    };
  }

  /** Feeds the current inputs; runs a pass when any of them changed. Answers the image list. */
  update(inputs: LoaderInputs): readonly ImageElement[] {
    this.images = imageList(inputs.elements, this.images);
    const rule = inputs.shouldLoadFullFor ?? this.o.progressive?.shouldLoadFullFor;
    const last = this.lastInputs;
    if (last.images === this.images && last.visible === inputs.visibleImageIds && last.rule === rule && last.epoch === inputs.loadEpoch) return this.images;
    this.lastInputs = { images: this.images, visible: inputs.visibleImageIds, rule, epoch: inputs.loadEpoch };
    this.pass(inputs.visibleImageIds, rule);
    return this.images;
  }

  getImageForElement(el: ImageElement): Picture | undefined {
    const p = this.o.progressive;
    if (!p) return this.o.cache.get(el.src);
    return p.fullImageCache.get(el.src) ?? (el.thumbnailSrc ? p.thumbnailCache.get(el.thumbnailSrc) : undefined) ?? this.o.cache.get(el.src);
  }

  peekImageForElement(el: ImageElement): Picture | undefined {
    const p = this.o.progressive;
    if (!p) return this.o.cache.peek(el.src);
    return p.fullImageCache.peek(el.src) ?? (el.thumbnailSrc ? p.thumbnailCache.peek(el.thumbnailSrc) : undefined) ?? this.o.cache.peek(el.src);
  }

  isFullImageLoaded(el: ImageElement): boolean {
    return (this.o.progressive?.fullImageCache ?? this.o.cache).has(el.src);
  }

  reloadImage(el: ImageElement): void {
    const full = this.o.progressive?.fullImageCache;
    full?.delete(el.src);
    this.o.cache.delete(el.src);
    invalidateImageMips(el.src);
    this.o.onImageLoad?.();
    this.enqueue(el.src, this.commitFullAndMain(el.src));
  }

  dispose(): void {
    this.alive = false;
    const empty = new Set<string>();
    this.o.cache.setVisibleKeys(empty);
    this.o.progressive?.thumbnailCache.setVisibleKeys(empty);
    this.o.progressive?.fullImageCache.setVisibleKeys(empty);
    this.queue = [];
    this.queued.clear();
    this.running.clear();
    if (this.frame !== null) this.o.cancelFrame(this.frame);
    this.frame = null;
  }

  /** Loads in flight or waiting (tests and diagnostics). */
  loadingCount(): number {
    return this.running.size + this.queued.size;
  }

  private isLoading(src: string): boolean {
    return this.running.has(src) || this.queued.has(src);
  }

  private pass(visible: ReadonlySet<string> | undefined, rule: ((el: ImageElement) => boolean) | undefined): void {
    const { cache, progressive } = this.o;
    const shown = visible ? this.images.filter((el) => visible.has(el.id)) : [];
    cache.setVisibleKeys(new Set(shown.map((el) => el.src)));
    if (progressive) {
      progressive.fullImageCache.setVisibleKeys(new Set(shown.map((el) => el.src)));
      progressive.thumbnailCache.setVisibleKeys(new Set(shown.flatMap((el) => (el.thumbnailSrc ? [el.thumbnailSrc] : []))));
    }

    const srcs = new Set(this.images.map((el) => el.src));
    const vanished = this.seenSrcs === null ? [] : [...this.seenSrcs].filter((src) => !srcs.has(src));
    if (this.seenSrcs === null || vanished.length > 0) {
      for (const src of vanished) invalidateImageMips(src);
      for (const key of cache.keys()) if (!srcs.has(key) && !this.isLoading(key)) cache.delete(key);
      if (progressive) {
        const thumbs = new Set(this.images.flatMap((el) => (el.thumbnailSrc ? [el.thumbnailSrc] : [])));
        for (const key of progressive.thumbnailCache.keys()) if (!thumbs.has(key) && !this.isLoading(key)) progressive.thumbnailCache.delete(key);
        for (const key of progressive.fullImageCache.keys()) if (!srcs.has(key)) progressive.fullImageCache.delete(key);
      }
    }
    this.seenSrcs = srcs;

    for (const el of this.images) {
      if (visible && !visible.has(el.id)) continue;
      if (!progressive) {
        if (!cache.has(el.src)) this.enqueue(el.src, (p) => cache.set(el.src, p));
        continue;
      }
      if (el.thumbnailSrc) {
        const thumb = el.thumbnailSrc;
        if (!progressive.thumbnailCache.has(thumb)) {
          this.enqueue(thumb, (p) => {
            progressive.thumbnailCache.set(thumb, p);
            if (!cache.has(el.src)) cache.set(el.src, p);
          });
        }
        if (rule?.(el) && !progressive.fullImageCache.has(el.src)) this.enqueue(el.src, this.commitFullAndMain(el.src));
      } else if (!cache.has(el.src)) {
        this.enqueue(el.src, this.commitFullAndMain(el.src));
      }
    }
  }

  private commitFullAndMain(src: string): Commit {
    return (p) => {
      this.o.progressive?.fullImageCache.set(src, p);
      this.o.cache.set(src, p);
    };
  }

  private enqueue(src: string, commit: Commit): void {
    if (this.isLoading(src)) return;
    this.queue.push({ src, commit });
    this.queued.add(src);
    this.pump();
  }

  private pump(): void {
    while (this.alive && this.running.size < this.o.maxConcurrentLoads && this.queue.length > 0) {
      const { src, commit } = this.queue.shift()!;
      this.queued.delete(src);
      this.running.add(src);
      void this.o.loadFn(src).then(
        (picture) => this.settle(src, commit, picture),
        () => this.settle(src, commit, null),
      );
    }
  }

  private settle(src: string, commit: Commit, picture: Picture | null): void {
    if (!this.alive) return;
    this.running.delete(src);
    if (picture) {
      commit(picture);
      this.requestRepaint();
    } else {
      this.reportFailure(src);
    }
    this.pump();
  }

  private reportFailure(src: string): void {
    const now = this.o.now();
    const at = this.failedAt.get(src);
    if (at !== undefined && now - at < this.o.failedImageCooldownMs) return;
    this.failedAt.set(src, now);
    this.o.onLoadFailed?.(src);
  }

  private requestRepaint(): void {
    if (this.frame !== null) return;
    this.frame = this.o.requestFrame(() => {
      this.frame = null;
      if (!this.alive) return;
      this.version += 1;
      this.o.onImageLoad?.();
    });
  }
}
