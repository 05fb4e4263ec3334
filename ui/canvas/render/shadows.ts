/**
 * Drop shadows: an element casts one when it overlaps an element with a
 * smaller zIndex. The overlap set is computed with a 256-unit cell index.
 * The shadow is the context's own (blur 8 and offset 2 screen pixels, in
 * device pixels since context shadows ignore the transform).
 */
import type { CanvasElement } from "@/elements/schema";
import { rectsOverlapStrictly, rotatedBounds } from "../geometry/bounds";
import { SpatialIndex } from "../geometry/spatialIndex";
import { drawElement } from "./elementRenderers";
import type { DrawElementContext } from "./context";
import { drawShadowTile, shadowShape } from "./shadowTiles";

export const SHADOW = { blur: 8, offsetY: 2, color: "rgba(0, 0, 0, 0.15)" } as const;

export function findOverlappingElements(elements: readonly CanvasElement[]): Set<string> {
  const index = new SpatialIndex<CanvasElement>(256, Number.POSITIVE_INFINITY);
  for (const el of elements) index.insert(el.id, el, rotatedBounds(el, el.rotation));
  const out = new Set<string>();
  for (const el of elements) {
    search: for (const key of index.cellKeys(el.id)) {
      for (const other of index.itemsInCell(key)) {
        if (other !== el && other.zIndex < el.zIndex && rectsOverlapStrictly(el, other)) {
          out.add(el.id);
          break search;
        }
      }
    }
  }
  return out;
}

/** Abramowitz and Stegun 7.1.26 (absolute error below 1.5e-7). */
function erf(x: number): number {
  const t = 1 / (1 + 0.3275911 * Math.abs(x));
  const y = 1 - ((((1.061405429 * t - 1.453152027) * t + 1.421413741) * t - 0.284496736) * t + 0.254829592) * t * Math.exp(-x * x);
  return x < 0 ? -y : y;
}

/** A shadow that darkens no pixel by this much or more is not drawn: it cannot be seen. */
export const MIN_VISIBLE_SHADOW_ALPHA = 2 / 255;

/**
 * The largest alpha the shadow of an element reaches: a box blurred by a
 * Gaussian of deviation blur ÷ 2 peaks at its centre at
 * alpha × erf(w ÷ (2√2σ)) × erf(h ÷ (2√2σ)). Far out the blur grows while
 * the element shrinks, until its shadow is too faint to change any pixel.
 */
export function shadowPeakAlpha(widthPx: number, heightPx: number, blurPx: number, alpha = 0.15): number {
  if (!(blurPx > 0)) return alpha;
  const k = 1 / (Math.SQRT2 * blurPx);
  return alpha * erf(widthPx * k) * erf(heightPx * k);
}

export function drawElementWithShadow(ctx: CanvasRenderingContext2D, el: CanvasElement, dc: DrawElementContext, overlapping: ReadonlySet<string>): void {
  if (!overlapping.has(el.id)) {
    drawElement(ctx, el, dc);
    return;
  }
  const { zoom, pixelRatio } = dc.viewport;
  const o = zoom * pixelRatio;
  if (shadowPeakAlpha(el.width * o, el.height * o, (SHADOW.blur / zoom) * pixelRatio) < MIN_VISIBLE_SHADOW_ALPHA) {
    drawElement(ctx, el, dc);
    return;
  }
  const shape = dc.isSelected ? null : shadowShape(el as { type: string; title?: string });
  if (shape) {
    const alpha = ctx.globalAlpha;
    const opacity = typeof el.opacity === "number" && Number.isFinite(el.opacity) ? Math.min(1, Math.max(0, el.opacity)) : 1;
    ctx.globalAlpha = alpha * opacity;
    const drawn = drawShadowTile(ctx, el, shape, zoom, pixelRatio, SHADOW.color);
    ctx.globalAlpha = alpha;
    if (drawn) {
      drawElement(ctx, el, dc);
      return;
    }
  }
  ctx.shadowColor = SHADOW.color;
  ctx.shadowBlur = (SHADOW.blur / zoom) * pixelRatio;
  ctx.shadowOffsetX = 0;
  ctx.shadowOffsetY = (SHADOW.offsetY / zoom) * pixelRatio;
  drawElement(ctx, el, dc);
  ctx.shadowColor = "rgba(0, 0, 0, 0)";
  ctx.shadowBlur = 0;
  ctx.shadowOffsetY = 0;
}
