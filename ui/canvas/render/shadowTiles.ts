/**
 * Nine-slice shadow tiles: one offscreen tile per (corner radius, blur,
 * colour), holding only the blurred shadow of a rounded square with the
 * shape itself punched out, so a translucent element never shows its own
 * shadow through itself. Drawing a shadow is then eight image draws.
 */
export interface ShadowTile {
  image: CanvasImageSource;
  spread: number;
  corner: number;
  minShapeExtent: number;
}

type Entry = ShadowTile | { unavailable: true; retryAt: number };

const MAX_TILES = 16;
const MAX_SIDE = 1024;
const RETRY_MS = 10_000;
const tiles = new Map<string, Entry>();

function offscreen(side: number): { canvas: CanvasImageSource; ctx: CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D } | null {
  try {
    if (typeof OffscreenCanvas !== "undefined") {
      const canvas = new OffscreenCanvas(side, side);
      const ctx = canvas.getContext("2d");
      if (ctx) {
        canvas.addEventListener?.("contextlost", () => tiles.clear());
        return { canvas, ctx };
      }
    }
    if (typeof document !== "undefined") {
      const canvas = Object.assign(document.createElement("canvas"), { width: side, height: side });
      const ctx = canvas.getContext("2d");
      if (ctx) {
        canvas.addEventListener("contextlost", () => tiles.clear());
        return { canvas, ctx };
      }
    }
  } catch {
    /* no tile: the caller falls back to the context shadow */
  }
  return null;
}

type Ctx2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

function roundSquare(ctx: Ctx2D, x: number, y: number, side: number, r: number): void {
  ctx.beginPath();
  if (r > 0) ctx.roundRect(x, y, side, side, r);
  else ctx.rect(x, y, side, side);
}

export function createShadowTile(c: number, b: number, f: number, color: string): ShadowTile | null {
  const spread = Math.ceil(1.5 * b) + 1;
  const s = 2 * c + 2 * spread + 1;
  const side = s + 2 * spread;
  if (side > MAX_SIDE) return null;
  const made = offscreen(side);
  if (!made) return null;
  const { canvas, ctx } = made;
  ctx.clearRect(0, 0, side, side);
  ctx.shadowColor = color;
  ctx.shadowBlur = b;
  ctx.shadowOffsetX = side + spread;
  ctx.shadowOffsetY = 0;
  ctx.fillStyle = "#000";
  roundSquare(ctx, spread - side - spread, spread, s, c);
  ctx.fill();
  ctx.shadowColor = "rgba(0, 0, 0, 0)";
  ctx.shadowBlur = 0;
  ctx.shadowOffsetX = 0;
  ctx.shadowOffsetY = 0;
  ctx.globalCompositeOperation = "destination-out";
  roundSquare(ctx, spread, spread - f, s, c);
  ctx.fill();
  ctx.globalCompositeOperation = "source-over";
  return { image: canvas, spread, corner: c + 2 * spread, minShapeExtent: s };
}

export function getShadowTile(c: number, b: number, color: string, now = Date.now()): ShadowTile | null {
  const key = `${c}|${b}|${color}`;
  const hit = tiles.get(key);
  if (hit) {
    if ("unavailable" in hit) {
      if (now < hit.retryAt) return null;
    } else {
      tiles.delete(key);
      tiles.set(key, hit);
      return hit;
    }
  }
  const tile = createShadowTile(c, b, (b * 2) / 8, color);
  tiles.delete(key);
  tiles.set(key, tile ?? { unavailable: true, retryAt: now + RETRY_MS });
  while (tiles.size > MAX_TILES) tiles.delete(tiles.keys().next().value!);
  return tile;
}

/** Corner radius and outset (screen pixels) of the tile shape per kind; null: context shadow only. */
export function shadowShape(el: { type: string; title?: string }): { radius: number; outset: number } | null {
  switch (el.type) {
    case "note": case "todo": return { radius: 8, outset: 0.5 };
    case "column": case "link": return { radius: 8, outset: 1 };
    case "swatch": return el.title ? null : { radius: 0, outset: 1 };
    default: return null;
  }
}

/** Draws the eight outer slices of a tile around a rectangle; false when no tile serves it. */
export function drawShadowTile(
  ctx: CanvasRenderingContext2D,
  rect: { x: number; y: number; width: number; height: number },
  shape: { radius: number; outset: number },
  zoom: number,
  pixelRatio: number,
  color: string,
): boolean {
  const o = zoom * pixelRatio;
  const b = Math.round(((8 / zoom) * pixelRatio) * 4) / 4;
  if (!Number.isFinite(b) || b <= 0) return false;
  const c = shape.radius > 0 ? Math.round(shape.radius * o + shape.outset * pixelRatio) : 0;
  const tile = getShadowTile(c, b, color);
  if (!tile) return false;
  const wDev = rect.width * o + 2 * shape.outset * pixelRatio;
  const hDev = rect.height * o + 2 * shape.outset * pixelRatio;
  if (wDev < tile.minShapeExtent || hDev < tile.minShapeExtent) return false;
  const lead = (shape.outset * pixelRatio + tile.spread) / o;
  const x0 = rect.x - lead, y0 = rect.y - lead;
  const totalW = wDev + 2 * tile.spread, totalH = hDev + 2 * tile.spread;
  const k = tile.corner, kw = k / o;
  const midW = totalW / o - 2 * kw, midH = totalH / o - 2 * kw;
  const offset = (b * 2) / 8 / o;
  const xs: [number, number, number, number][] = [[0, k, x0, kw], [k, 1, x0 + kw, midW], [k + 1, k, x0 + kw + midW, kw]];
  const ys: [number, number, number, number][] = [[0, k, y0 + offset, kw], [k, 1, y0 + offset + kw, midH], [k + 1, k, y0 + offset + kw + midH, kw]];
  for (let i = 0; i < 3; i++) {
    for (let j = 0; j < 3; j++) {
      if (i === 1 && j === 1) continue;
      const [sx, sw, dx, dw] = xs[i]!;
      const [sy, sh, dy, dh] = ys[j]!;
      ctx.drawImage(tile.image, sx, sy, sw, sh, dx, dy, dw, dh);
    }
  }
  return true;
}

