/**
 * Tiles of the element layer for frames of a gesture that zooms a far-out
 * view. Drawing thousands of elements afresh at every wheel step is what
 * makes such a zoom stutter, so these frames are drawn from tiles rendered at
 * a few fixed zoom levels (a ladder of factor √2) and scaled to the frame's
 * zoom. A frame draws the tiles it has of its own level and renders missing
 * ones, nearest the middle first, until its time budget is spent (at least
 * one); until they arrive, the nearest level that has tiles there, scaled,
 * stands in for them, and what no level has tiles for is drawn directly
 * (where tiles are slow to render, as in engines that rasterise in
 * software, a step may get only one new tile, and a fast zoom out would
 * otherwise show empty places). While the view is
 * still, `prepare` renders the levels around its zoom in small slices, so
 * that the first step of a zoom already finds its tiles.
 *
 * Tiles are the same as the pan tiles (sceneTiles.ts): 256 device pixels on
 * a grid fixed to the world at the level's scale. They belong to one scene
 * apart from the zoom; any other change drops them. The frames they serve
 * are approximate (scaled by at most √2 either way) and last only until the
 * gesture ends, when the view is drawn exactly.
 */
import { makeTile, paintTile, sameSceneApartFromZoom, TILE_PX, type LayerPainter, type SceneKey, type Tile, type TileView } from "./sceneTiles";

/** The painter of a level's tiles: the layer as a still frame at that zoom would draw it. */
export type LevelPainter = (levelZoom: number) => LayerPainter;

/** Ladder rungs per doubling of the zoom. */
const RUNGS_PER_OCTAVE = 2;

/** The zoom of the ladder rung nearest to `zoom`: the level whose tiles serve it. */
export function tileLevelFor(zoom: number): number {
  return 2 ** (Math.round(Math.log2(zoom) * RUNGS_PER_OCTAVE) / RUNGS_PER_OCTAVE);
}

interface DeviceRect {
  x0: number;
  x1: number;
  y0: number;
  y1: number;
}

interface Stored {
  tile: Tile;
  used: number;
}

export type ZoomTilesResult = "complete" | "partial" | "declined";

export class ZoomTileLevels {
  private key: SceneKey | null = null;
  /** Tiles by level zoom, then by "i,j". */
  private levels = new Map<number, Map<string, Stored>>();
  private spare: Tile[] = [];
  private count = 0;
  private clock = 0;
  /** Tiles rendered since creation (tests and diagnostics). */
  rendered = 0;
  /** Running estimate of the time one tile takes to render, in ms. */
  private tileCost = 2;

  constructor(
    private readonly maxTiles = 160,
    private readonly createTile: () => Tile | null = makeTile,
    private readonly now: () => number = () => performance.now(),
  ) {}

  reset(): void {
    this.key = null;
    for (const level of this.levels.values()) for (const { tile } of level.values()) this.spare.push(tile);
    this.levels.clear();
    this.count = 0;
    this.spare.length = Math.min(this.spare.length, this.maxTiles);
  }

  /**
   * Draws the layer of `view` into `ctx` (identity transform): the view's
   * own level where it has tiles, its missing tiles rendered until
   * `deadline`, and other levels standing in where it still has none. Each
   * pixel is drawn from one level where one covers it. "declined" when the view
   * needs more tiles than are kept or no tile can be made; the caller then
   * draws the layer itself.
   */
  draw(ctx: CanvasRenderingContext2D, key: SceneKey, view: TileView, background: string | null, paint: LevelPainter, deadline: number): ZoomTilesResult {
    this.adopt(key);
    const level = tileLevelFor(view.zoom);
    if (this.tilesAcross(view, level) > this.maxTiles) return "declined";
    const missing = this.visit(view, level, (i, j, stored) => stored && this.blit(ctx, view, level, i, j, stored));
    const done = this.renderMissing(view, level, missing, background, paint, deadline, (i, j, stored) => this.blit(ctx, view, level, i, j, stored));
    if (done === null) return "declined";
    if (!done) {
      const bitmap = { x0: 0, y0: 0, x1: view.bitmap.width, y1: view.bitmap.height };
      const holes = this.visit(view, level, () => undefined).map(([i, j]) => intersect(this.place(view, level, i, j), bitmap)).filter((h) => h !== null);
      const bare = this.standIn(ctx, view, level, holes);
      if (bare.length > 0) drawDirect(ctx, view, bare, background, paint);
    }
    return done ? "complete" : "partial";
  }

  /**
   * Fills each hole of the own level from the nearest other level whose
   * tiles cover it whole, else from every level that has tiles there, the
   * nearest drawn last. Only the hole's part of a tile is drawn: a far
   * level's tile scaled up can cover the view many times over, and drawing
   * it whole under the own level's tiles made a step's frame cost many
   * times its area. Answers the parts of the holes that no level has a
   * tile for.
   */
  private standIn(ctx: CanvasRenderingContext2D, view: TileView, level: number, holes: DeviceRect[]): DeviceRect[] {
    const others = [...this.levels.keys()].filter((z) => z !== level).sort((a, b) => Math.abs(Math.log(a / level)) - Math.abs(Math.log(b / level)));
    const bare: DeviceRect[] = [];
    for (const hole of holes) {
      const whole = others.find((z) => this.covers(view, z, hole));
      const covered: DeviceRect[] = [];
      for (const z of whole !== undefined ? [whole] : [...others].reverse()) {
        this.visitRect(view, z, hole, (i, j, stored) => {
          this.blitPart(ctx, view, z, i, j, stored, hole);
          const r = intersect(this.place(view, z, i, j), hole);
          if (r) covered.push(r);
        });
      }
      if (whole === undefined) bare.push(...uncovered(hole, covered));
    }
    return bare;
  }

  /** Whether the level holds every tile that shows in `rect`. */
  private covers(view: TileView, level: number, rect: DeviceRect): boolean {
    let whole = true;
    this.visitRect(view, level, rect, () => undefined, () => (whole = false));
    return whole;
  }

  /** Calls `onTile` for each stored tile of the level that shows in `rect`, `onHole` for each place without one. */
  private visitRect(view: TileView, level: number, rect: DeviceRect, onTile: (i: number, j: number, stored: Stored) => void, onHole: () => void = () => undefined): void {
    const tiles = this.levels.get(level);
    const s = view.zoom * view.pixelRatio, L = this.scaleOf(view, level);
    const ox = view.bitmap.width / 2 - view.panX * s, oy = view.bitmap.height / 2 - view.panY * s;
    const index = (device: number, o: number) => (((device - o) / s) * L) / TILE_PX;
    // One place of slack each way: places are rounded to whole pixels, and those outside are skipped below.
    const i0 = Math.floor(index(rect.x0, ox)) - 1, i1 = Math.floor(index(rect.x1, ox)) + 1;
    const j0 = Math.floor(index(rect.y0, oy)) - 1, j1 = Math.floor(index(rect.y1, oy)) + 1;
    for (let i = i0; i <= i1; i++) {
      for (let j = j0; j <= j1; j++) {
        if (!intersect(this.place(view, level, i, j), rect)) continue;
        const stored = tiles?.get(`${i},${j}`);
        if (!stored) {
          onHole();
          continue;
        }
        stored.used = ++this.clock;
        onTile(i, j, stored);
      }
    }
  }

  /**
   * Renders, until `deadline`, the tiles a zoom step from this still view
   * would need first: those of its own level, then of the levels one rung
   * in and one rung out (the latter over the larger area it shows).
   * Answers true when nothing is left to render.
   */
  prepare(key: SceneKey, view: TileView, background: string | null, paint: LevelPainter, deadline: number): boolean {
    this.adopt(key);
    const level = tileLevelFor(view.zoom);
    const step = 2 ** (1 / RUNGS_PER_OCTAVE);
    for (const z of [level, level * step, level / step]) {
      const at = { ...view, zoom: z };
      if (this.tilesAcross(at, z) * 3 > this.maxTiles) return true;
      const missing = this.visit(at, z, () => undefined);
      const done = this.renderMissing(at, z, missing, background, paint, deadline, () => undefined);
      if (!done) return done === null;
    }
    return true;
  }

  private adopt(key: SceneKey): void {
    if (this.key && sameSceneApartFromZoom(this.key, key)) return;
    this.reset();
    this.key = key;
  }

  /** Level scale in device pixels per world unit. */
  private scaleOf(view: TileView, level: number): number {
    return level * view.pixelRatio;
  }

  /** The world rectangle the view shows. */
  private world(view: TileView) {
    const s = view.zoom * view.pixelRatio;
    const x0 = view.panX - view.bitmap.width / 2 / s, y0 = view.panY - view.bitmap.height / 2 / s;
    return { x0, y0, x1: x0 + view.bitmap.width / s, y1: y0 + view.bitmap.height / s };
  }

  private range(view: TileView, level: number) {
    const w = this.world(view), L = this.scaleOf(view, level);
    return {
      i0: Math.floor((w.x0 * L) / TILE_PX), i1: Math.ceil((w.x1 * L) / TILE_PX) - 1,
      j0: Math.floor((w.y0 * L) / TILE_PX), j1: Math.ceil((w.y1 * L) / TILE_PX) - 1,
    };
  }

  private tilesAcross(view: TileView, level: number): number {
    const r = this.range(view, level);
    return (r.i1 - r.i0 + 1) * (r.j1 - r.j0 + 1);
  }

  /** Calls `fn` for each tile place of the level in the view; answers the places without a tile. */
  private visit(view: TileView, level: number, fn: (i: number, j: number, stored: Stored | undefined) => void): [number, number][] {
    const tiles = this.levels.get(level);
    const r = this.range(view, level);
    const missing: [number, number][] = [];
    for (let i = r.i0; i <= r.i1; i++) {
      for (let j = r.j0; j <= r.j1; j++) {
        const stored = tiles?.get(`${i},${j}`);
        if (stored) stored.used = ++this.clock;
        else missing.push([i, j]);
        fn(i, j, stored);
      }
    }
    return missing;
  }

  /** Renders missing tiles nearest the view's middle first; true when all were, null when a tile could not be made. */
  private renderMissing(view: TileView, level: number, missing: [number, number][], background: string | null, paint: LevelPainter, deadline: number, onTile: (i: number, j: number, stored: Stored) => void): boolean | null {
    const L = this.scaleOf(view, level);
    const cx = (view.panX * L) / TILE_PX - 0.5, cy = (view.panY * L) / TILE_PX - 0.5;
    missing.sort((a, b) => Math.hypot(a[0] - cx, a[1] - cy) - Math.hypot(b[0] - cx, b[1] - cy));
    let tiles = this.levels.get(level);
    if (!tiles) this.levels.set(level, (tiles = new Map()));
    const painter = missing.length > 0 ? paint(level) : null;
    let rendered = 0;
    for (const [i, j] of missing) {
      const start = this.now();
      // A tile is not started when it would likely end past the deadline (one is always rendered).
      if (rendered > 0 && start + this.tileCost >= deadline) return false;
      const tile = this.take();
      if (!tile) return null;
      paintTile(tile, i, j, L, background, painter!);
      this.tileCost = 0.5 * this.tileCost + 0.5 * (this.now() - start);
      const stored = { tile, used: ++this.clock };
      tiles.set(`${i},${j}`, stored);
      this.count += 1;
      this.rendered += 1;
      rendered += 1;
      onTile(i, j, stored);
    }
    return true;
  }

  /** A tile canvas: a spare one, a new one, or the least recently used one taken from its level. */
  private take(): Tile | null {
    if (this.count < this.maxTiles) return this.spare.pop() ?? this.createTile();
    let oldest: { level: number; id: string; stored: Stored } | null = null;
    for (const [level, tiles] of this.levels) {
      for (const [id, stored] of tiles) if (!oldest || stored.used < oldest.stored.used) oldest = { level, id, stored };
    }
    if (!oldest) return this.spare.pop() ?? this.createTile();
    this.levels.get(oldest.level)!.delete(oldest.id);
    this.count -= 1;
    return oldest.stored.tile;
  }

  /** Where the view shows a level's tile (i, j): whole device pixels, so that neighbours meet. */
  private place(view: TileView, level: number, i: number, j: number): DeviceRect {
    const s = view.zoom * view.pixelRatio, L = this.scaleOf(view, level);
    const ox = view.bitmap.width / 2 - view.panX * s, oy = view.bitmap.height / 2 - view.panY * s;
    return {
      x0: Math.round(((i * TILE_PX) / L) * s + ox), x1: Math.round((((i + 1) * TILE_PX) / L) * s + ox),
      y0: Math.round(((j * TILE_PX) / L) * s + oy), y1: Math.round((((j + 1) * TILE_PX) / L) * s + oy),
    };
  }

  /** Draws the part of a level's tile (i, j) that shows in `rect`. */
  private blitPart(ctx: CanvasRenderingContext2D, view: TileView, level: number, i: number, j: number, stored: Stored, rect: DeviceRect): void {
    const p = this.place(view, level, i, j);
    const r = intersect(p, rect);
    if (!r) return;
    const kx = TILE_PX / (p.x1 - p.x0), ky = TILE_PX / (p.y1 - p.y0);
    ctx.drawImage(stored.tile.canvas, (r.x0 - p.x0) * kx, (r.y0 - p.y0) * ky, (r.x1 - r.x0) * kx, (r.y1 - r.y0) * ky, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
  }

  private blit(ctx: CanvasRenderingContext2D, view: TileView, level: number, i: number, j: number, stored: Stored): void {
    const { x0, x1, y0, y1 } = this.place(view, level, i, j);
    if (x1 > x0 && y1 > y0) ctx.drawImage(stored.tile.canvas, x0, y0, x1 - x0, y1 - y0);
  }
}

/**
 * Draws the layer at the view's own zoom inside `rects` only, as a frame
 * without tiles would draw it there (the context has the identity transform).
 */
function drawDirect(ctx: CanvasRenderingContext2D, view: TileView, rects: DeviceRect[], background: string | null, paint: LevelPainter): void {
  const s = view.zoom * view.pixelRatio;
  const ox = view.bitmap.width / 2 - view.panX * s, oy = view.bitmap.height / 2 - view.panY * s;
  let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
  ctx.save();
  ctx.beginPath();
  for (const r of rects) {
    ctx.rect(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
    x0 = Math.min(x0, r.x0), y0 = Math.min(y0, r.y0), x1 = Math.max(x1, r.x1), y1 = Math.max(y1, r.y1);
  }
  ctx.clip();
  if (background) {
    ctx.fillStyle = background;
    ctx.fillRect(x0, y0, x1 - x0, y1 - y0);
  }
  ctx.setTransform(s, 0, 0, s, ox, oy);
  paint(view.zoom)(ctx, { x: (x0 - ox) / s, y: (y0 - oy) / s, width: (x1 - x0) / s, height: (y1 - y0) / s });
  ctx.restore();
}

/** The parts of `rect` that none of `covered` (rectangles inside it) overlaps. */
function uncovered(rect: DeviceRect, covered: DeviceRect[]): DeviceRect[] {
  if (covered.length === 0) return [rect];
  const edges = (lo: number, hi: number, pick: (c: DeviceRect) => [number, number]) =>
    [...new Set([lo, hi, ...covered.flatMap(pick)])].sort((a, b) => a - b);
  const xs = edges(rect.x0, rect.x1, (c) => [c.x0, c.x1]), ys = edges(rect.y0, rect.y1, (c) => [c.y0, c.y1]);
  const out: DeviceRect[] = [];
  for (let a = 0; a + 1 < xs.length; a++) {
    for (let b = 0; b + 1 < ys.length; b++) {
      const cell = { x0: xs[a]!, x1: xs[a + 1]!, y0: ys[b]!, y1: ys[b + 1]! };
      if (!covered.some((c) => c.x0 <= cell.x0 && c.x1 >= cell.x1 && c.y0 <= cell.y0 && c.y1 >= cell.y1)) out.push(cell);
    }
  }
  return out;
}

/** The overlap of two device rectangles, or null when they do not overlap. */
function intersect(a: DeviceRect, b: DeviceRect): DeviceRect | null {
  const r = { x0: Math.max(a.x0, b.x0), y0: Math.max(a.y0, b.y0), x1: Math.min(a.x1, b.x1), y1: Math.min(a.y1, b.y1) };
  return r.x1 > r.x0 && r.y1 > r.y0 ? r : null;
}
