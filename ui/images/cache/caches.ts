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
