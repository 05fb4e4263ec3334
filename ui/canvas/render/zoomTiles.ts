/**
 * Tiles of the element layer for frames of a gesture that zooms a far-out
 * view. Drawing thousands of elements afresh at every wheel step is what
 * makes such a zoom stutter, so these frames are drawn from tiles rendered at
 * a few fixed zoom levels (a ladder of factor √2) and scaled to the frame's
 * zoom. A frame draws the tiles it has of every level behind those of its own
 * level, then renders missing tiles of its own level, nearest the middle
 * first, until its time budget is spent (at least one): until they arrive
 * the neighbouring level, scaled, stands in for them. While the view is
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
   * Draws the layer of `view` into `ctx` (identity transform): every level's
   * tiles it holds, the nearest level last, then the missing tiles of the
   * view's own level until `deadline`. "declined" when the view needs more
   * tiles than are kept or no tile can be made; the caller then draws the
   * layer itself.
   */
  draw(ctx: CanvasRenderingContext2D, key: SceneKey, view: TileView, background: string | null, paint: LevelPainter, deadline: number): ZoomTilesResult {
    this.adopt(key);
    const level = tileLevelFor(view.zoom);
    if (this.tilesAcross(view, level) > this.maxTiles) return "declined";
    const others = [...this.levels.keys()].filter((z) => z !== level).sort((a, b) => Math.abs(Math.log(b / level)) - Math.abs(Math.log(a / level)));
    // Other levels stand in only where the view's own level has no tile yet.
    const holes = this.visit(view, level, () => undefined).map(([i, j]) => this.place(view, level, i, j));
    const inHole = (r: DeviceRect) => holes.some((h) => r.x0 < h.x1 && h.x0 < r.x1 && r.y0 < h.y1 && h.y0 < r.y1);
    if (holes.length > 0) {
      for (const z of others) this.visit(view, z, (i, j, stored) => stored && inHole(this.place(view, z, i, j)) && this.blit(ctx, view, z, i, j, stored));
    }
    const missing = this.visit(view, level, (i, j, stored) => stored && this.blit(ctx, view, level, i, j, stored));
    const done = this.renderMissing(view, level, missing, background, paint, deadline, (i, j, stored) => this.blit(ctx, view, level, i, j, stored));
    if (done === null) return "declined";
    return done ? "complete" : "partial";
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
      if (rendered > 0 && this.now() >= deadline) return false;
      const tile = this.take();
      if (!tile) return null;
      paintTile(tile, i, j, L, background, painter!);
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

  private blit(ctx: CanvasRenderingContext2D, view: TileView, level: number, i: number, j: number, stored: Stored): void {
    const { x0, x1, y0, y1 } = this.place(view, level, i, j);
    if (x1 > x0 && y1 > y0) ctx.drawImage(stored.tile.canvas, x0, y0, x1 - x0, y1 - y0);
  }
}
