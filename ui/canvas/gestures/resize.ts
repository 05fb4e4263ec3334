/**
 * Resizing one element by its eight handles. Corners keep the aspect ratio
 * unless told otherwise; non-images snap their moved edges to the grid;
 * minimum sizes by kind and the room the content needs hold the size up; a
 * rotated image (outside columns) resizes in its own frame so the opposite
 * corner or edge stays put on screen.
 *
 * Columns and their children have extra rules owned by the column module:
 * it plugs in through `columnResize`, which receives the proposed box and
 * answers true when it has written the change itself.
 */
import type { CanvasElement } from "@/elements/schema";
import { rotatePoint, type Point } from "@/elements/anchors";
import type { BoardDocument } from "@/elements/document";
import { toLocal, type Rect } from "../geometry/bounds";
import { snapToGrid } from "./snap";

export type ResizeHandle = "nw" | "ne" | "sw" | "se" | "n" | "s" | "w" | "e";

export const MIN_SIZES: Record<string, { width: number; height: number }> = {
  note: { width: 48, height: 48 },
  todo: { width: 88, height: 48 },
};
export const minSizeOf = (type: string) => MIN_SIZES[type] ?? { width: 20, height: 20 };

const LEFT = new Set(["nw", "w", "sw"]), RIGHT = new Set(["ne", "e", "se"]);
const TOP = new Set(["nw", "n", "ne"]), BOTTOM = new Set(["sw", "s", "se"]);

export function getResizeCursor(handle: string | null): string {
  switch (handle) {
    case "nw": case "se": return "nwse-resize";
    case "ne": case "sw": return "nesw-resize";
    case "n": case "s": return "ns-resize";
    case "e": case "w": return "ew-resize";
    default: return "default";
  }
}

/** Which handle of `el` lies under (x, y), in world units; null for connectors. */
export function getResizeHandle(el: CanvasElement, x: number, y: number, coarse = false): ResizeHandle | null {
  if (el.type === "connector") return null;
  const p = toLocal({ x, y }, el, el.rotation);
  const [lo, hi] = coarse ? [20, 48] : [12, 30];
  const u = Math.max(lo, Math.min(hi, 0.05 * Math.min(el.width, el.height)));
  const corner = 1.8 * u;
  const left = el.x, right = el.x + el.width, top = el.y, bottom = el.y + el.height;
  const near = (v: number, edge: number, zone: number) => Math.abs(v - edge) <= zone;
  const corners: [ResizeHandle, number, number][] = [["nw", left, top], ["ne", right, top], ["sw", left, bottom], ["se", right, bottom]];
  for (const [name, cx, cy] of corners) if (near(p.x, cx, corner) && near(p.y, cy, corner)) return name;
  const withinX = p.x >= left && p.x <= right, withinY = p.y >= top && p.y <= bottom;
  if (withinX && near(p.y, top, u)) return "n";
  if (withinX && near(p.y, bottom, u)) return "s";
  if (withinY && near(p.x, left, u)) return "w";
  if (withinY && near(p.x, right, u)) return "e";
  return null;
}

function anchorOf(handle: string, r: Rect): Point {
  const x = handle.includes("e") ? r.x : handle.includes("w") ? r.x + r.width : r.x + r.width / 2;
  const y = handle.includes("s") ? r.y : handle.includes("n") ? r.y + r.height : r.y + r.height / 2;
  return { x, y };
}

export interface ResizeState {
  handle: ResizeHandle;
  elementId: string;
  elementType: string;
  startPos: Point;
  startBounds: Rect;
  rotation: number;
  anchorWorld: Point | null;
  parentColumnId: string | null;
}

export interface ColumnResizeHook {
  (state: ResizeState, proposed: Rect, doc: BoardDocument): boolean;
}

export interface ResizeOptions {
  isCoarsePointer?: () => boolean;
  getContentMinHeight?: (element: CanvasElement, width: number) => number;
  /** Column rules: minimum width of a column from its children. */
  columnMinWidth?: (column: CanvasElement, startWidth: number, elements: readonly CanvasElement[]) => number;
  columnResize?: ColumnResizeHook;
}

export interface ResizeGesture {
  getResizeHandle(el: CanvasElement, x: number, y: number): ResizeHandle | null;
  startResize(id: string, x: number, y: number, handle: ResizeHandle): void;
  updateResize(x: number, y: number, keepAspect?: boolean, noSnap?: boolean): void;
  endResize(): void;
  isResizing(): boolean;
  getState(): ResizeState | null;
  getResizeCursor(handle: string | null): string;
}

/** The resize arithmetic on its own: the new box for a pointer at (x, y). */
export function computeResize(
  s: ResizeState,
  x: number,
  y: number,
  keepAspect: boolean,
  grid: { enabled: boolean; size: number } | null,
  minWidth: number,
  minHeightAt: (width: number) => number,
): Rect {
  let dx = x - s.startPos.x, dy = y - s.startPos.y;
  if (s.rotation) {
    const d = rotatePoint({ x: dx, y: dy }, { x: 0, y: 0 }, -s.rotation);
    dx = d.x;
    dy = d.y;
  }
  const { x: x0, y: y0, width: w0, height: h0 } = s.startBounds;
  const ratio = w0 / h0;
  let nx = x0, ny = y0, w = w0, h = h0;
  switch (s.handle) {
    case "nw": nx = x0 + dx; ny = y0 + dy; w = w0 - dx; h = h0 - dy; if (keepAspect) { h = w / ratio; ny = y0 + h0 - h; } break;
    case "ne": ny = y0 + dy; w = w0 + dx; h = h0 - dy; if (keepAspect) { h = w / ratio; ny = y0 + h0 - h; } break;
    case "sw": nx = x0 + dx; w = w0 - dx; h = h0 + dy; if (keepAspect) h = w / ratio; break;
    case "se": w = w0 + dx; h = h0 + dy; if (keepAspect) h = w / ratio; break;
    case "n": ny = y0 + dy; h = h0 - dy; break;
    case "s": h = h0 + dy; break;
    case "w": nx = x0 + dx; w = w0 - dx; break;
    case "e": w = w0 + dx; break;
  }
  if (grid && grid.enabled && grid.size > 0 && s.elementType !== "image") {
    if (LEFT.has(s.handle)) { const right = nx + w; nx = snapToGrid(nx, grid.size); w = right - nx; }
    if (RIGHT.has(s.handle)) w = snapToGrid(nx + w, grid.size) - nx;
    if (TOP.has(s.handle)) { const bottom = ny + h; ny = snapToGrid(ny, grid.size); h = bottom - ny; }
    if (BOTTOM.has(s.handle)) h = snapToGrid(ny + h, grid.size) - ny;
  }
  if (w < minWidth) {
    if (LEFT.has(s.handle)) nx = x0 + w0 - minWidth;
    w = minWidth;
  }
  const minHeight = minHeightAt(w);
  if (h < minHeight) {
    if (TOP.has(s.handle)) ny = y0 + h0 - minHeight;
    h = minHeight;
  }
  if (s.rotation && s.anchorWorld) {
    const box = { x: nx, y: ny, width: w, height: h };
    const a = rotatePoint(anchorOf(s.handle, box), { x: nx + w / 2, y: ny + h / 2 }, s.rotation);
    nx += s.anchorWorld.x - a.x;
    ny += s.anchorWorld.y - a.y;
  }
  return { x: nx, y: ny, width: w, height: h };
}

export function createResizeGesture(doc: BoardDocument, options: ResizeOptions = {}): ResizeGesture {
  let state: ResizeState | null = null;
  const coarse = () => options.isCoarsePointer?.() ?? false;
  return {
    getResizeHandle: (el, x, y) => getResizeHandle(el, x, y, coarse()),
    startResize(id, x, y, handle) {
      const { elements } = doc.getState();
      const el = elements.find((e) => e.id === id);
      if (!el || el.locked) return;
      const parent = el.type === "column" ? null : elements.find((c) => c.type === "column" && c.children.includes(id)) ?? null;
      const startBounds = { x: el.x, y: el.y, width: el.width, height: el.height };
      const rotated = el.type === "image" && !parent && el.rotation ? el.rotation : 0;
      const anchorWorld = rotated
        ? rotatePoint(anchorOf(handle, startBounds), { x: el.x + el.width / 2, y: el.y + el.height / 2 }, rotated)
        : null;
      state = { handle, elementId: id, elementType: el.type, startPos: { x, y }, startBounds, rotation: rotated, anchorWorld, parentColumnId: parent?.id ?? null };
    },
    updateResize(x, y, keepAspect = true, noSnap = false) {
      if (!state) return;
      const s = state;
      const { elements, grid } = doc.getState();
      const el = elements.find((e) => e.id === s.elementId);
      if (!el) return;
      const min = minSizeOf(el.type);
      const { columnMinWidth, columnResize } = options;
      const minWidth = el.type === "column" && columnMinWidth ? Math.max(min.width, columnMinWidth(el, s.startBounds.width, elements)) : min.width;
      const contentMin = options.getContentMinHeight ?? (() => 0);
      const box = computeResize(s, x, y, keepAspect, noSnap ? null : grid, minWidth, (w) => Math.max(min.height, contentMin(el, w)));
      if ((el.type === "column" || s.parentColumnId) && columnResize?.(s, box, doc)) return;
      doc.updateElement(s.elementId, { ...box });
    },
    endResize() {
      state = null;
    },
    isResizing: () => state !== null,
    getState: () => state,
    getResizeCursor,
  };
}
