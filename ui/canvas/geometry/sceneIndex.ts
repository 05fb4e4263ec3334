/**
 * Derived data of one element list, built once per list (compared by
 * identity) and shared by culling and hit testing: the draw order, the hit
 * order, drawn bounds and a spatial index over them.
 */
import type { CanvasElement } from "@/elements/schema";
import { drawnBounds, type Rect } from "./bounds";
import { SpatialIndex } from "./spatialIndex";

export interface SceneIndex {
  elements: readonly CanvasElement[];
  /** Ascending zIndex, ties in list order (stable). */
  drawOrder: CanvasElement[];
  /** Rank in hit order: 0 is the topmost. */
  hitRank: Map<CanvasElement, number>;
  bounds: Map<CanvasElement, Rect | null>;
  spatial: SpatialIndex<CanvasElement>;
}

const cache = new WeakMap<readonly CanvasElement[], SceneIndex>();

export function sceneIndexFor(elements: readonly CanvasElement[]): SceneIndex {
  const hit = cache.get(elements);
  if (hit) return hit;
  const withIndex = elements.map((el, i) => ({ el, i }));
  withIndex.sort((a, b) => a.el.zIndex - b.el.zIndex || a.i - b.i);
  const drawOrder = withIndex.map((e) => e.el);
  const hitRank = new Map<CanvasElement, number>();
  for (let r = 0; r < drawOrder.length; r++) hitRank.set(drawOrder[drawOrder.length - 1 - r]!, r);
  const bounds = new Map<CanvasElement, Rect | null>();
  const spatial = new SpatialIndex<CanvasElement>();
  for (const el of elements) {
    const b = drawnBounds(el, elements);
    bounds.set(el, b);
    spatial.insert(el.id, el, b);
  }
  const index = { elements, drawOrder, hitRank, bounds, spatial };
  cache.set(elements, index);
  return index;
}

/** Elements whose drawn bounds meet `rect` grown by `margin`, in draw order. */
export function cullElements(elements: readonly CanvasElement[], rect: Rect, margin: number): CanvasElement[] {
  const index = sceneIndexFor(elements);
  const grown = { x: rect.x - margin, y: rect.y - margin, width: rect.width + 2 * margin, height: rect.height + 2 * margin };
  const candidates = index.spatial.query(grown);
  const out: CanvasElement[] = [];
  for (const el of index.drawOrder) {
    if (!candidates.has(el)) continue;
    const b = index.bounds.get(el);
    if (!b || (b.x <= grown.x + grown.width && grown.x <= b.x + b.width && b.y <= grown.y + grown.height && grown.y <= b.y + b.height)) out.push(el);
  }
  return out;
}
