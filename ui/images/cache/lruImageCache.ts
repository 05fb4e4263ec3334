/**
 * A cache of decoded pictures keyed by source text, bounded by an entry
 * count and a byte budget (width × height × 4 per picture). Pictures near
 * the view ("visible" keys) are evicted last: only when nothing else can go
 * and the bytes exceed twice the budget. An evicted or deleted picture
 * loaded from a blob URL releases that URL. Every eviction bumps the
 * program-wide eviction count, which tells the canvas to rebuild its map.
 */
import { createLogger } from "@/app/platform/logger";
import { BUDGETS } from "./budgets";
import type { Picture } from "./picture";
import { sourceForLog } from "./sources";

const log = createLogger({ module: "LRUImageCache", bridgeToCore: false });

interface Entry {
  image: Picture;
  lastAccessed: number;
  bytes: number;
}

export function pictureBytes(image: Picture): number {
  const w = image.naturalWidth ?? 0, h = image.naturalHeight ?? 0;
  return w > 0 && h > 0 ? w * h * 4 : 0;
}

function releaseBlobUrl(image: Picture): void {
  const src = (image as { src?: unknown }).src;
  if (typeof src === "string" && src.startsWith("blob:")) URL.revokeObjectURL(src);
}

let evictions = 0;
const evictionListeners = new Set<() => void>();

export function evictionCount(): number {
  return evictions;
}

export function onEviction(listener: () => void): () => void {
  evictionListeners.add(listener);
  return () => evictionListeners.delete(listener);
}

export class LRUImageCache {
  readonly maxSize: number;
  readonly byteBudget: number;
  readonly visibleByteCeiling: number;
  private readonly entriesByKey = new Map<string, Entry>();
  private visible = new Set<string>();
  private totalBytes = 0;
  private visibleCount = 0;
  private readonly now: () => number;

  constructor(maxSize = 50, byteBudget: number = BUDGETS.full, now: () => number = Date.now) {
    this.maxSize = maxSize;
    this.byteBudget = byteBudget;
    this.visibleByteCeiling = 2 * byteBudget;
    this.now = now;
  }

  get(key: string): Picture | undefined {
    const entry = this.entriesByKey.get(key);
    if (!entry) return undefined;
    entry.lastAccessed = this.now();
    if (entry.bytes === 0) this.remeasure(entry);
    this.evict(key);
    return entry.image;
  }

  peek(key: string): Picture | undefined {
    return this.entriesByKey.get(key)?.image;
  }

  has(key: string): boolean {
    return this.entriesByKey.has(key);
  }

  set(key: string, image: Picture): void {
    const old = this.entriesByKey.get(key);
    if (old) {
      this.totalBytes -= old.bytes;
      if (this.visible.has(key)) this.visibleCount -= 1;
      if (old.image !== image) releaseBlobUrl(old.image);
    }
    const entry = { image, lastAccessed: this.now(), bytes: pictureBytes(image) };
    this.entriesByKey.set(key, entry);
    this.totalBytes += entry.bytes;
    if (this.visible.has(key)) this.visibleCount += 1;
    this.evict(key);
  }

  delete(key: string): boolean {
    const entry = this.entriesByKey.get(key);
    if (!entry) return false;
    this.remove(key, entry);
    releaseBlobUrl(entry.image);
    return true;
  }

  clear(): void {
    for (const entry of this.entriesByKey.values()) releaseBlobUrl(entry.image);
    this.entriesByKey.clear();
    this.totalBytes = 0;
    this.visibleCount = 0;
  }

  setVisibleKeys(keys: ReadonlySet<string>): void {
    this.visible = new Set(keys);
    this.visibleCount = 0;
    for (const key of this.entriesByKey.keys()) if (this.visible.has(key)) this.visibleCount += 1;
    this.evict(null);
  }

  size(): number {
    return this.entriesByKey.size;
  }

  visibleSize(): number {
    return this.visibleCount;
  }

  bytes(): number {
    return this.totalBytes;
  }

  maxBytes(): number {
    return this.byteBudget;
  }

  keys(): string[] {
    return [...this.entriesByKey.keys()];
  }

  entries(): [string, Picture][] {
    return [...this.entriesByKey].map(([key, entry]) => [key, entry.image]);
  }

  private remeasure(entry: Entry): void {
    const bytes = pictureBytes(entry.image);
    this.totalBytes += bytes - entry.bytes;
    entry.bytes = bytes;
  }

  private remove(key: string, entry: Entry): void {
    this.entriesByKey.delete(key);
    this.totalBytes -= entry.bytes;
    if (this.visible.has(key)) this.visibleCount -= 1;
  }

  private oldest(visible: boolean, protectedKey: string | null): string | null {
    let found: string | null = null;
    let at = Infinity;
    for (const [key, entry] of this.entriesByKey) {
      if (key === protectedKey || this.visible.has(key) !== visible) continue;
      if (entry.lastAccessed < at) {
        at = entry.lastAccessed;
        found = key;
      }
    }
    return found;
  }

  private evict(protectedKey: string | null): void {
    while (this.entriesByKey.size > 1) {
      const hasHidden = this.entriesByKey.size > this.visibleCount;
      const over = this.totalBytes > this.byteBudget || (this.entriesByKey.size > this.maxSize && hasHidden);
      if (!over) return;
      let victim = this.oldest(false, protectedKey);
      if (victim === null && this.totalBytes > this.visibleByteCeiling) victim = this.oldest(true, protectedKey);
      if (victim === null) return;
      const entry = this.entriesByKey.get(victim)!;
      this.remove(victim, entry);
      releaseBlobUrl(entry.image);
      evictions += 1;
      log.debug("Evicted LRU image", sourceForLog(victim));
      for (const listener of [...evictionListeners]) listener();
    }
  }
}
