/** Rectangles, rotated bounds and point tests shared by drawing, hit testing and gestures. */
import type { CanvasElement } from "@/elements/schema";
import { lookupFor, resolveConnector, rotatePoint, type ElementLookup, type Point } from "@/elements/anchors";

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export const centerOf = (r: Rect): Point => ({ x: r.x + r.width / 2, y: r.y + r.height / 2 });

/** Axis-aligned bounds of a rectangle turned by `rotation` degrees about its centre. */
export function rotatedBounds(r: Rect, rotation: number): Rect {
  if (!rotation) return { x: r.x, y: r.y, width: r.width, height: r.height };
  const c = centerOf(r);
  const corners = [
    { x: r.x, y: r.y }, { x: r.x + r.width, y: r.y },
    { x: r.x, y: r.y + r.height }, { x: r.x + r.width, y: r.y + r.height },
  ].map((p) => rotatePoint(p, c, rotation));
  const xs = corners.map((p) => p.x), ys = corners.map((p) => p.y);
  const x = Math.min(...xs), y = Math.min(...ys);
  return { x, y, width: Math.max(...xs) - x, height: Math.max(...ys) - y };
}

/** Turns a world point into the element's unrotated frame. */
export function toLocal(p: Point, r: Rect, rotation: number): Point {
  return rotation ? rotatePoint(p, centerOf(r), -rotation) : p;
}

export function containsPoint(el: Rect & { rotation?: number }, p: Point): boolean {
  const q = toLocal(p, el, el.rotation ?? 0);
  return q.x >= el.x && q.x <= el.x + el.width && q.y >= el.y && q.y <= el.y + el.height;
}

export function rectsMeet(a: Rect, b: Rect): boolean {
  return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

export function rectsOverlapStrictly(a: Rect, b: Rect): boolean {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

export function distanceToSegment(p: Point, a: Point, b: Point): number {
  const dx = b.x - a.x, dy = b.y - a.y;
  const len2 = dx * dx + dy * dy;
  if (len2 === 0) return Math.hypot(p.x - a.x, p.y - a.y);
  const t = Math.max(0, Math.min(1, ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2));
  return Math.hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

export function quadraticPoint(a: Point, c: Point, b: Point, t: number): Point {
  const u = 1 - t;
  return { x: u * u * a.x + 2 * u * t * c.x + t * t * b.x, y: u * u * a.y + 2 * u * t * c.y + t * t * b.y };
}

/** Distance from a point to a connector's line; Infinity when an end does not resolve. */
export function distanceToConnector(el: CanvasElement, p: Point, lookup: ElementLookup): number {
  if (el.type !== "connector") return Infinity;
  const path = resolveConnector(el, lookup);
  if (!path) return Infinity;
  if (!path.control) return distanceToSegment(p, path.start, path.end);
  let best = Infinity;
  let prev = path.start;
  for (let i = 1; i <= 20; i++) {
    const next = quadraticPoint(path.start, path.control, path.end, i / 20);
    best = Math.min(best, distanceToSegment(p, prev, next));
    prev = next;
  }
  return best;
}

const TITLE_STRIP = 28;

/**
 * Bounds of what is drawn for an element: its rotated rectangle plus the
 * title strip of titled images and swatches; for a connector its resolved
 * points (null when none resolves, meaning "always draw").
 */
export function drawnBounds(el: CanvasElement, elements: readonly CanvasElement[]): Rect | null {
  if (el.type === "connector") {
    const path = resolveConnector(el, lookupFor(elements));
    if (!path) return null;
    const pts = [path.start, path.end, ...(path.control ? [path.control] : [])];
    const xs = pts.map((q) => q.x), ys = pts.map((q) => q.y);
    const x = Math.min(...xs), y = Math.min(...ys);
    return { x, y, width: Math.max(...xs) - x, height: Math.max(...ys) - y };
  }
  const b = rotatedBounds(el, el.rotation);
  if ((el.type === "image" || el.type === "swatch") && el.title) {
    const top = Math.min(b.y, el.y - TITLE_STRIP);
    const left = Math.min(b.x, el.x);
    const right = Math.max(b.x + b.width, el.x + el.width);
    return { x: left, y: top, width: right - left, height: b.y + b.height - top };
  }
  return b;
}
