/**
 * The geometry of arrange: new top-left positions for axis-aligned
 * rectangles, by mode. Pure; a rectangle appears in the answer only when it
 * moves by more than 0.000001 on either axis, so an arrange that changes
 * nothing answers an empty map.
 */
import { minimumCount, type ArrangeMode } from "./modes";
import { mulberry32 } from "./random";

export interface ArrangeRect {
  id: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface ArrangeOptions {
  gridSize: number;
  /** The board's grid is shown: lines, origins and layout sizes snap to it. */
  snap: boolean;
  /** Present only for a shuffle. */
  seed?: number;
}

export type Position = { x: number; y: number };

const EPSILON = 0.000001;

/** Nearest multiple of the grid, halves towards +∞; unchanged without a grid. */
export function roundToGrid(v: number, grid: number): number {
  return grid > 0 ? Math.round(v / grid) * grid : v;
}

/** Smallest multiple of the grid not below v; unchanged without a grid. */
export function ceilToGrid(v: number, grid: number): number {
  return grid > 0 ? Math.ceil(v / grid) * grid : v;
}

const byText = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

function boundsOf(rects: readonly ArrangeRect[]) {
  let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
  for (const r of rects) {
    minX = Math.min(minX, r.x);
    minY = Math.min(minY, r.y);
    maxX = Math.max(maxX, r.x + r.width);
    maxY = Math.max(maxY, r.y + r.height);
  }
  return { minX, minY, maxX, maxY };
}

function align(rects: readonly ArrangeRect[], mode: ArrangeMode, o: ArrangeOptions): Map<string, Position> {
  const b = boundsOf(rects);
  const horizontal = mode === "align-left" || mode === "align-center-x" || mode === "align-right";
  let line =
    mode === "align-left" ? b.minX
    : mode === "align-center-x" ? (b.minX + b.maxX) / 2
    : mode === "align-right" ? b.maxX
    : mode === "align-top" ? b.minY
    : mode === "align-center-y" ? (b.minY + b.maxY) / 2
    : b.maxY;
  if (o.snap) line = roundToGrid(line, o.gridSize);
  const out = new Map<string, Position>();
  for (const r of rects) {
    const size = horizontal ? r.width : r.height;
    const at =
      mode === "align-left" || mode === "align-top" ? line
      : mode === "align-center-x" || mode === "align-center-y" ? line - size / 2
      : line - size;
    out.set(r.id, horizontal ? { x: at, y: r.y } : { x: r.x, y: at });
  }
  return out;
}

function distribute(rects: readonly ArrangeRect[], horizontal: boolean): Map<string, Position> {
  const pos = (r: ArrangeRect) => (horizontal ? r.x : r.y);
  const size = (r: ArrangeRect) => (horizontal ? r.width : r.height);
  const sorted = [...rects].sort((a, b) => pos(a) + size(a) / 2 - (pos(b) + size(b) / 2) || pos(a) - pos(b) || byText(a.id, b.id));
  const first = sorted[0]!, last = sorted[sorted.length - 1]!;
  const total = sorted.reduce((sum, r) => sum + size(r), 0);
  const gap = (pos(last) + size(last) - pos(first) - total) / (sorted.length - 1);
  const out = new Map<string, Position>();
  let cursor = pos(first);
  sorted.forEach((r, i) => {
    const at = i === sorted.length - 1 ? pos(r) : cursor;
    out.set(r.id, horizontal ? { x: at, y: r.y } : { x: r.x, y: at });
    cursor += size(r) + gap;
  });
  return out;
}

/** Rows from top to bottom, each from left to right. */
export function readingOrder(rects: readonly ArrangeRect[]): ArrangeRect[] {
  const byY = [...rects].sort((a, b) => a.y - b.y || a.x - b.x || byText(a.id, b.id));
  const rows: ArrangeRect[][] = [];
  let bottom = -Infinity;
  for (const r of byY) {
    const row = rows[rows.length - 1];
    if (!row || r.y >= bottom) {
      rows.push([r]);
      bottom = r.y + r.height;
    } else {
      row.push(r);
      bottom = Math.max(bottom, r.y + r.height);
    }
  }
  return rows.flatMap((row) => row.sort((a, b) => a.x - b.x || a.y - b.y || byText(a.id, b.id)));
}

/**
 * Places items left to right in rows no wider than `rowWidth`; an item that
 * does not fit (and is not first in its row) opens the next row below the
 * tallest item of the current one. With `perRow`, rows are cut after that
 * many items instead, which is what the width of an exact grid means.
 */
function flow(sizes: readonly { width: number; height: number }[], rowWidth: number, gap: number, perRow?: number): Position[] {
  let x = 0, y = 0, rowHeight = 0, inRow = 0;
  return sizes.map((s) => {
    const full = perRow !== undefined ? inRow >= perRow : x > 0 && x + s.width > rowWidth;
    if (full) {
      y += rowHeight + gap;
      x = 0;
      rowHeight = 0;
      inRow = 0;
    }
    const at = { x, y };
    x += s.width + gap;
    rowHeight = Math.max(rowHeight, s.height);
    inRow += 1;
    return at;
  });
}

function origin(rects: readonly ArrangeRect[], o: ArrangeOptions): Position {
  const b = boundsOf(rects);
  return o.snap ? { x: roundToGrid(b.minX, o.gridSize), y: roundToGrid(b.minY, o.gridSize) } : { x: b.minX, y: b.minY };
}

function place(order: readonly ArrangeRect[], at: readonly Position[], base: Position): Map<string, Position> {
  const out = new Map<string, Position>();
  order.forEach((r, i) => out.set(r.id, { x: base.x + at[i]!.x, y: base.y + at[i]!.y }));
  return out;
}

function spread(rects: readonly ArrangeRect[], o: ArrangeOptions): Map<string, Position> {
  const order = readingOrder(rects);
  const gap = Math.max(0, o.gridSize);
  const sizes = order.map((r) => (o.snap ? { width: ceilToGrid(r.width, o.gridSize), height: ceilToGrid(r.height, o.gridSize) } : r));
  const widest = Math.max(...sizes.map((s) => s.width));
  const area = sizes.reduce((sum, s) => sum + (s.width + gap) * (s.height + gap), 0);
  const rowWidth = Math.max(widest, Math.ceil(Math.sqrt(area)));
  return place(order, flow(sizes, rowWidth, gap), origin(rects, o));
}

/** Sorted by id, then a Fisher–Yates shuffle driven by the seeded generator. */
export function shuffledOrder(rects: readonly ArrangeRect[], seed: number): ArrangeRect[] {
  const order = [...rects].sort((a, b) => byText(a.id, b.id));
  const random = mulberry32(seed);
  for (let i = order.length - 1; i >= 1; i--) {
    const j = Math.floor(random() * (i + 1));
    [order[i], order[j]] = [order[j]!, order[i]!];
  }
  return order;
}

function autoArrange(rects: readonly ArrangeRect[], o: ArrangeOptions): Map<string, Position> {
  const order = o.seed !== undefined ? shuffledOrder(rects, o.seed) : readingOrder(rects);
  const gap = Math.max(0, o.gridSize);
  let cellWidth = Math.max(...rects.map((r) => r.width));
  let cellHeight = Math.max(...rects.map((r) => r.height));
  if (o.snap) {
    cellWidth = ceilToGrid(cellWidth, o.gridSize);
    cellHeight = ceilToGrid(cellHeight, o.gridSize);
  }
  const columns = Math.ceil(Math.sqrt(order.length));
  const cells = order.map(() => ({ width: cellWidth, height: cellHeight }));
  const rowWidth = columns * cellWidth + (columns - 1) * gap;
  return place(order, flow(cells, rowWidth, gap, columns), origin(rects, o));
}

/** New top-left positions of the rectangles that move, by id. */
export function arrangeRects(rects: readonly ArrangeRect[], mode: ArrangeMode, options: ArrangeOptions): Map<string, Position> {
  if (rects.length < minimumCount(mode)) return new Map();
  const target =
    mode === "distribute-horizontal" ? distribute(rects, true)
    : mode === "distribute-vertical" ? distribute(rects, false)
    : mode === "spread" ? spread(rects, options)
    : mode === "auto-arrange" ? autoArrange(rects, options)
    : align(rects, mode, options);
  const moves = new Map<string, Position>();
  for (const r of rects) {
    const p = target.get(r.id);
    if (p && (Math.abs(p.x - r.x) > EPSILON || Math.abs(p.y - r.y) > EPSILON)) moves.set(r.id, p);
  }
  return moves;
}
