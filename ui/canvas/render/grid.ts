/**
 * The board grid as lines aligned to whole device pixels: minor lines every
 * `size` units from zoom 0.5, major lines every size × 5.
 */
import type { Rect } from "../geometry/bounds";
import type { CanvasThemeColors } from "./theme";

export interface GridConfig {
  enabled: boolean;
  size: number;
  majorMultiplier?: number;
  minZoomForMinorGrid?: number;
}

export function drawGridLines(
  ctx: CanvasRenderingContext2D,
  viewport: { zoom: number; pixelRatio: number },
  grid: GridConfig,
  visible: Rect,
  colors: Pick<CanvasThemeColors, "grid" | "gridMajor">,
): void {
  if (!grid.enabled) return;
  const m = grid.majorMultiplier && grid.majorMultiplier > 0 ? grid.majorMultiplier : 5;
  const size = grid.size, major = size * m;
  if (!(size > 0) || !(major > 0)) return;
  const { zoom, pixelRatio } = viewport;
  const s = zoom * pixelRatio;
  const devWidth = Math.max(1, Math.round(Math.min(10, 1 / zoom) * s));
  const width = devWidth / s;
  const t = ctx.getTransform();
  const alignX = (x: number) => (Math.round(x * s + t.e) + devWidth / 2 - t.e) / s;
  const alignY = (y: number) => (Math.round(y * s + t.f) + devWidth / 2 - t.f) / s;
  const x0 = visible.x, x1 = visible.x + visible.width, y0 = visible.y, y1 = visible.y + visible.height;
  ctx.lineWidth = width;
  const lines = (step: number, skip: number | null, color: string) => {
    ctx.strokeStyle = color;
    ctx.beginPath();
    for (let x = Math.floor(x0 / step) * step; x <= x1; x += step) {
      if (skip && Math.abs(x % skip) < 1e-9) continue;
      const ax = alignX(x);
      ctx.moveTo(ax, y0);
      ctx.lineTo(ax, y1);
    }
    for (let y = Math.floor(y0 / step) * step; y <= y1; y += step) {
      if (skip && Math.abs(y % skip) < 1e-9) continue;
      const ay = alignY(y);
      ctx.moveTo(x0, ay);
      ctx.lineTo(x1, ay);
    }
    ctx.stroke();
  };
  if (zoom >= (grid.minZoomForMinorGrid ?? 0.5)) lines(size, major, colors.grid);
  lines(major, null, colors.gridMajor);
}

/*
 * The grid as one repeating pattern of a cached tile (one major cell with its
 * minor lines), used when the tile is a whole number of device pixels; lines
 * otherwise.
 */
export interface GridPattern {
  pattern: CanvasPattern;
  tileSize: number;
  unit: number;
}

const MAX_PATTERNS = 10;
const patterns = new Map<string, GridPattern>();

export function getPatternCacheKey(size: number, theme: string, minor: string, major: string, m: number, showMinor: boolean, p: number, r: number): string {
  return [size, theme, minor, major, m, showMinor, p, Math.max(1, Math.round(r))].join("-");
}

/** Side of the tile in device pixels, or null when no exact tile exists. */
export function patternTileSide(size: number, m: number, r: number): number | null {
  if (!Number.isInteger(m) || m < 1 || !Number.isInteger(size) || size <= 0) return null;
  const t = size * m;
  if (Math.abs(t * r - Math.round(t * r)) > 1e-6) return null;
  return Math.max(1, Math.round(t * r));
}

export function createPatternTile(ctx: CanvasRenderingContext2D, size: number, m: number, showMinor: boolean, r: number, minor: string, major: string): GridPattern | null {
  const p = patternTileSide(size, m, r);
  if (p === null || typeof document === "undefined") return null;
  const t = size * m;
  const unit = p / t;
  const tile = Object.assign(document.createElement("canvas"), { width: p, height: p });
  const g = tile.getContext("2d");
  if (!g) return null;
  const w = Math.max(1, Math.round(r));
  const at = (v: number) => Math.round(v) + w / 2;
  g.clearRect(0, 0, p, p);
  g.lineWidth = w;
  const line = (v: number, color: string) => {
    g.strokeStyle = color;
    g.beginPath();
    g.moveTo(at(v), 0);
    g.lineTo(at(v), p);
    g.moveTo(0, at(v));
    g.lineTo(p, at(v));
    g.stroke();
  };
  if (showMinor) for (let i = 1; i < m; i++) line(i * size * unit, minor);
  line(0, major);
  const pattern = ctx.createPattern(tile, "repeat");
  return pattern ? { pattern, tileSize: t, unit } : null;
}

export function getGridPattern(ctx: CanvasRenderingContext2D, size: number, theme: string, minor: string, major: string, m: number, showMinor: boolean, r: number): GridPattern | null {
  const p = patternTileSide(size, m, r);
  if (p === null) return null;
  const key = getPatternCacheKey(size, theme, minor, major, m, showMinor, p, r);
  const hit = patterns.get(key);
  if (hit) return hit;
  const made = createPatternTile(ctx, size, m, showMinor, r, minor, major);
  if (!made) return null;
  if (patterns.size >= MAX_PATTERNS) patterns.delete(patterns.keys().next().value!);
  patterns.set(key, made);
  return made;
}

export const gridPatternCache = { clear: () => patterns.clear(), size: () => patterns.size };

/** Draws the grid over the visible world rectangle: a pattern fill where exact, else lines. */
export function drawGrid(
  ctx: CanvasRenderingContext2D,
  viewport: { zoom: number; pixelRatio: number },
  grid: GridConfig,
  visible: Rect,
  theme: string,
  colors: Pick<CanvasThemeColors, "grid" | "gridMajor">,
): void {
  if (!grid.enabled) return;
  const m = grid.majorMultiplier && grid.majorMultiplier > 0 ? grid.majorMultiplier : 5;
  const showMinor = viewport.zoom >= (grid.minZoomForMinorGrid ?? 0.5);
  const transform = ctx.getTransform();
  const ratio = transform.a / viewport.zoom;
  const r = Number.isFinite(ratio) && ratio > 0 ? ratio : 1;
  const found = getGridPattern(ctx, grid.size, theme, colors.grid, colors.gridMajor, m, showMinor, r);
  if (!found) {
    drawGridLines(ctx, viewport, grid, visible, colors);
    return;
  }
  const { pattern, tileSize, unit } = found;
  const s = transform.a;
  let ox = Math.floor(visible.x / tileSize) * tileSize;
  let oy = Math.floor(visible.y / tileSize) * tileSize;
  // Nudge the origin (by under one device pixel) onto a whole device pixel.
  ox = (Math.round(ox * s + transform.e) - transform.e) / s;
  oy = (Math.round(oy * transform.d + transform.f) - transform.f) / transform.d;
  try {
    pattern.setTransform(new DOMMatrix().translate(ox, oy).scale(1 / unit));
  } catch {
    drawGridLines(ctx, viewport, grid, visible, colors);
    return;
  }
  ctx.fillStyle = pattern;
  ctx.fillRect(ox, oy, visible.x + visible.width + tileSize - ox, visible.y + visible.height + tileSize - oy);
}
