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

export function drawElementWithShadow(ctx: CanvasRenderingContext2D, el: CanvasElement, dc: DrawElementContext, overlapping: ReadonlySet<string>): void {
  if (!overlapping.has(el.id)) {
    drawElement(ctx, el, dc);
    return;
  }
  const { zoom, pixelRatio } = dc.viewport;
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
