/**
 * The program's three picture caches, shared by every view that shows
 * pictures (canvas, crop editor, export): full pictures by `src`, thumbnails
 * by `thumbnailSrc`, and the main cache holding the best picture loaded so
 * far for a `src` (the thumbnail until the full picture arrives).
 */
import { BUDGETS } from "./budgets";
import { LRUImageCache } from "./lruImageCache";

export const fullImageCache = new LRUImageCache(50, BUDGETS.full);
export const thumbnailCache = new LRUImageCache(200, BUDGETS.thumbnails);
export const mainImageCache = new LRUImageCache(100, BUDGETS.main);

/**
 * A finished background conversion renamed a stored picture: the pictures
 * cached under the old name serve the new one, so the element keeps showing
 * while it is pointed at the new file.
 */
export function carryOverRenamedPicture(originalPath: string, optimizedPath: string, caches: readonly LRUImageCache[] = [fullImageCache, mainImageCache]): void {
  if (!originalPath || !optimizedPath || originalPath === optimizedPath) return;
  for (const cache of caches) {
    const picture = cache.peek(originalPath);
    if (picture && !cache.has(optimizedPath)) cache.set(optimizedPath, picture);
  }
}
