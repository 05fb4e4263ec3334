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
