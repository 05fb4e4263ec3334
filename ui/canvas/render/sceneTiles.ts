/**
 * Cached tiles of the element layer (background, grid, elements) for frames
 * that only move the view. The layer is cut into square tiles of 256 device
 * pixels on a grid fixed to the world at the frame's scale; a pan draws the
 * tiles it already has and renders only the ones it newly exposes.
 *
 * A tile set belongs to one scene: everything the layer is drawn from except
 * the pan (the element list, selection, zoom, pixel ratio, theme, images,
 * editing ids, palettes, shadows, background, grid, font epoch). When the
 * scene differs from the previous frame's, `draw` declines (the caller draws
 * directly) and the tiles are dropped; from the third frame of an unchanged
 * scene on the tiles are filled and drawn. While the view is still, `fill`
 * renders the tiles of the next gesture's scene ahead of time, so that its
 * first frame already draws from them once they cover the view. Tiles are
 * blitted at whole device pixels, so during a pan the layer may sit up to
 * half a device pixel off; the caller uses tiles only while a viewport
 * gesture is in progress and draws exactly once it ends.
 */
import type { Rect } from "../geometry/bounds";

export const TILE_PX = 256;

/** The inputs that decide what the element layer looks like, pan excluded. */
export interface SceneKey {
  elements: unknown;
  selected: string;
  zoom: number;
  pixelRatio: number;
  tierPixelRatio: number;
  theme: unknown;
  images: unknown;
  pickVariant: unknown;
  editingTodoId: unknown;
  editingColumnId: unknown;
  paletteNote: unknown;
  paletteTodo: unknown;
  shadows: unknown;
  background: unknown;
  grid: string;
  fontEpoch: number;
}

export const sameKey = (a: SceneKey, b: SceneKey) => (Object.keys(a) as (keyof SceneKey)[]).every((k) => Object.is(a[k], b[k]));

/** Whether two scenes draw the same layer apart from the zoom. */
export const sameSceneApartFromZoom = (a: SceneKey, b: SceneKey) => (Object.keys(a) as (keyof SceneKey)[]).every((k) => k === "zoom" || Object.is(a[k], b[k]));

type TileCanvas = HTMLCanvasElement | OffscreenCanvas;
type TileContext = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;
export interface Tile {
  canvas: TileCanvas;
  ctx: TileContext;
}

export function makeTile(): Tile | null {
  const canvas: TileCanvas | null =
    typeof OffscreenCanvas !== "undefined"
      ? new OffscreenCanvas(TILE_PX, TILE_PX)
      : typeof document !== "undefined"
        ? Object.assign(document.createElement("canvas"), { width: TILE_PX, height: TILE_PX })
        : null;
  const ctx = canvas?.getContext("2d") as TileContext | null | undefined;
  return canvas && ctx ? { canvas, ctx } : null;
}

export interface TileView {
  zoom: number;
  panX: number;
  panY: number;
  pixelRatio: number;
  bitmap: { width: number; height: number };
}

/**
 * Draws one tile's part of the layer. The context's transform is already
 * the world transform of the tile; `world` is the tile's world rectangle.
 */
export type LayerPainter = (ctx: CanvasRenderingContext2D, world: Rect) => void;

export class SceneTileCache {
  private key: SceneKey | null = null;
  private repeats = 0;
  private tiles = new Map<string, Tile>();
  /** Canvases of dropped tiles, reused before new ones are made. */
  private spare: Tile[] = [];
  /** Tiles rendered since creation (tests and diagnostics). */
  rendered = 0;

  constructor(
    private readonly maxTiles = 96,
    private readonly createTile: () => Tile | null = makeTile,
  ) {}

  /** Forgets the scene; the next frame draws directly. */
  reset(): void {
    this.key = null;
    this.dropAll();
  }

  private dropAll(): void {
    for (const tile of this.tiles.values()) if (this.spare.length < this.maxTiles) this.spare.push(tile);
    this.tiles.clear();
  }

  /**
   * How this frame's element layer is drawn: "direct" for the first frame of
   * a scene (the tiles of the previous one are dropped); "harvest" for the
   * second, which the caller draws itself at `origin` and hands to `harvest`,
   * so that the tiles it covers need not be rendered again; "tiles" from the
   * third frame on, which `draw` serves. A scene that changes every other
   * frame (pictures arriving during a pan) therefore never pays for tiles.
   */
  prepare(key: SceneKey): "direct" | "harvest" | "tiles" {
    if (!this.key || !sameKey(this.key, key)) {
      this.key = key;
      this.dropAll();
      this.repeats = 0;
      return "direct";
    }
    this.repeats += 1;
    return this.repeats === 1 ? "harvest" : "tiles";
  }

  /**
   * While the view is still, renders until `deadline` (at least one tile)
   * the tiles of `view` and of a ring one tile wide around it for `key`, the
   * scene of the view's next gesture frame, nearest the middle first; once
   * the view's own tiles are all there, that frame draws from tiles at once
   * instead of starting the scene afresh. Answers true when nothing is left
   * to render, or when the view needs more tiles than are kept.
   */
  fill(key: SceneKey, view: TileView, background: string | null, paint: LayerPainter, deadline: number, now: () => number = () => performance.now()): boolean {
    const s = view.zoom * view.pixelRatio;
    if (!(s > 0)) return true;
    if (!this.key || !sameKey(this.key, key)) {
      this.key = key;
      this.dropAll();
      this.repeats = 0;
    }
    const r = this.viewRange(view);
    const i0 = r.i0 - 1, i1 = r.i1 + 1, j0 = r.j0 - 1, j1 = r.j1 + 1;
    if ((i1 - i0 + 1) * (j1 - j0 + 1) > this.maxTiles) return true;
    const missing: [number, number][] = [];
    for (let i = i0; i <= i1; i++) for (let j = j0; j <= j1; j++) if (!this.tiles.has(`${i},${j}`)) missing.push([i, j]);
    const { x: ox, y: oy } = this.origin(view);
    const ci = (view.bitmap.width / 2 - ox) / TILE_PX - 0.5, cj = (view.bitmap.height / 2 - oy) / TILE_PX - 0.5;
    missing.sort((a, b) => Math.hypot(a[0] - ci, a[1] - cj) - Math.hypot(b[0] - ci, b[1] - cj));
    let rendered = 0;
    const stop = (result: boolean) => {
      // Once the view's own tiles are there, its next frame is served from them; until then that frame
      // starts the scene as any other would, since rendering the rest in one frame would stall it.
      if (this.covers(r)) this.repeats = Math.max(this.repeats, 1);
      return result;
    };
    for (const [i, j] of missing) {
      if (rendered > 0 && now() >= deadline) return stop(false);
      const tile = this.renderTile(i, j, s, background, paint);
      if (!tile) return true;
      this.tiles.set(`${i},${j}`, tile);
      rendered += 1;
    }
    return stop(true);
  }

  /** The tiles a view shows (inclusive ranges). */
  private viewRange(view: TileView): { i0: number; i1: number; j0: number; j1: number } {
    const { x: ox, y: oy } = this.origin(view);
    return {
      i0: Math.floor(-ox / TILE_PX), i1: Math.floor((view.bitmap.width - ox - 1) / TILE_PX),
      j0: Math.floor(-oy / TILE_PX), j1: Math.floor((view.bitmap.height - oy - 1) / TILE_PX),
    };
  }

  private covers(r: { i0: number; i1: number; j0: number; j1: number }): boolean {
    for (let i = r.i0; i <= r.i1; i++) for (let j = r.j0; j <= r.j1; j++) if (!this.tiles.has(`${i},${j}`)) return false;
    return true;
  }

  /** The whole-pixel device position of the world origin, where tiles and harvested frames are drawn. */
  origin(view: TileView): { x: number; y: number } {
    const s = view.zoom * view.pixelRatio;
    return { x: Math.round(-view.panX * s + view.bitmap.width / 2), y: Math.round(-view.panY * s + view.bitmap.height / 2) };
  }

  /** Keeps the tiles lying wholly inside a layer the caller drew at `origin`. */
  harvest(source: CanvasImageSource, view: TileView): void {
    const { x: ox, y: oy } = this.origin(view);
    const { width, height } = view.bitmap;
    for (let i = Math.ceil(-ox / TILE_PX); (i + 1) * TILE_PX + ox <= width; i++) {
      for (let j = Math.ceil(-oy / TILE_PX); (j + 1) * TILE_PX + oy <= height; j++) {
        if (this.tiles.size >= this.maxTiles) return;
        const tile = this.spare.pop() ?? this.createTile();
        if (!tile) return;
        tile.ctx.setTransform(1, 0, 0, 1, 0, 0);
        tile.ctx.clearRect(0, 0, TILE_PX, TILE_PX);
        tile.ctx.drawImage(source, i * TILE_PX + ox, j * TILE_PX + oy, TILE_PX, TILE_PX, 0, 0, TILE_PX, TILE_PX);
        this.tiles.set(`${i},${j}`, tile);
      }
    }
  }

  /**
   * Draws the layer from tiles into `ctx` (identity transform expected),
   * rendering the missing ones; answers false when it cannot (too many tiles,
   * no offscreen canvas), and the caller draws the layer itself.
   */
  draw(ctx: CanvasRenderingContext2D, view: TileView, background: string | null, paint: LayerPainter): boolean {
    const s = view.zoom * view.pixelRatio;
    if (!(s > 0)) return false;
    // Device position of world x is x·s + ox on the main canvas; tiles sit on the grid of x·s.
    const { x: ox, y: oy } = this.origin(view);
    const { i0, i1, j0, j1 } = this.viewRange(view);
    const needed = (i1 - i0 + 1) * (j1 - j0 + 1);
    if (needed > this.maxTiles) return false;
    const wanted = new Set<string>();
    for (let i = i0; i <= i1; i++) {
      for (let j = j0; j <= j1; j++) {
        const id = `${i},${j}`;
        wanted.add(id);
        let tile = this.tiles.get(id);
        if (!tile) {
          tile = this.renderTile(i, j, s, background, paint) ?? undefined;
          if (!tile) return false;
        } else {
          // Most recently used last.
          this.tiles.delete(id);
        }
        this.tiles.set(id, tile);
        ctx.drawImage(tile.canvas, i * TILE_PX + ox, j * TILE_PX + oy);
      }
    }
    for (const [id, tile] of this.tiles) {
      if (this.tiles.size <= this.maxTiles) break;
      if (wanted.has(id)) continue;
      this.tiles.delete(id);
      this.spare.push(tile);
    }
    return true;
  }

  private renderTile(i: number, j: number, s: number, background: string | null, paint: LayerPainter): Tile | null {
    const tile = this.spare.pop() ?? this.createTile();
    if (!tile) return null;
    paintTile(tile, i, j, s, background, paint);
    this.rendered += 1;
    return tile;
  }
}

/** Draws tile (i, j) of the grid of `TILE_PX` device pixels at scale `s` (device pixels per world unit). */
export function paintTile(tile: Tile, i: number, j: number, s: number, background: string | null, paint: LayerPainter): void {
  const { ctx } = tile;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  if (background) {
    ctx.fillStyle = background;
    ctx.fillRect(0, 0, TILE_PX, TILE_PX);
  } else {
    ctx.clearRect(0, 0, TILE_PX, TILE_PX);
  }
  ctx.save();
  ctx.setTransform(s, 0, 0, s, -i * TILE_PX, -j * TILE_PX);
  paint(ctx as CanvasRenderingContext2D, { x: (i * TILE_PX) / s, y: (j * TILE_PX) / s, width: TILE_PX / s, height: TILE_PX / s });
  ctx.restore();
  rasteriseNow(ctx);
}

/**
 * Makes a context rasterise what was drawn on it so far, now: a browser may
 * otherwise keep the drawing calls and rasterise them all when the canvas is
 * next shown or drawn from, and the time budgets of tiles and still frames
 * would then not bound the turn that pays for them. Reading a pixel back does it.
 */
export function rasteriseNow(ctx: CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D): void {
  ctx.getImageData(0, 0, 1, 1);
}
