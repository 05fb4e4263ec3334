import { describe, expect, it, vi } from "vitest";
import { SceneTileCache, TILE_PX, type SceneKey, type Tile } from "./sceneTiles";

function fakeTile(): Tile {
  const ctx = { setTransform: vi.fn(), clearRect: vi.fn(), fillRect: vi.fn(), save: vi.fn(), restore: vi.fn(), drawImage: vi.fn(), getImageData: vi.fn(), fillStyle: "" };
  return { canvas: {} as OffscreenCanvas, ctx: ctx as unknown as OffscreenCanvasRenderingContext2D };
}

const ELEMENTS: unknown[] = [];
const key = (over: Partial<SceneKey> = {}): SceneKey => ({
  elements: ELEMENTS, selected: "", zoom: 0.1, pixelRatio: 1, tierPixelRatio: 1, theme: "light", images: null, pickVariant: null,
  editingTodoId: null, editingColumnId: null, paletteNote: null, paletteTodo: null, shadows: "empty", background: null, grid: "", fontEpoch: 0,
  ...over,
});

describe("scene tiles", () => {
  // Origin at device (300, 300) for pan 0: tiles -2..1 across and down are visible.
  const bitmap = { width: 600, height: 600 };
  const view = (panX: number, panY = 0) => ({ zoom: 0.1, panX, panY, pixelRatio: 1, bitmap });
  const column = (w: { x: number }) => Math.round((w.x * 0.1) / TILE_PX);

  function setup() {
    const main = { drawImage: vi.fn() };
    const painted: { x: number; y: number }[] = [];
    const paint = vi.fn((_c: CanvasRenderingContext2D, world: { x: number; y: number }) => void painted.push(world));
    const cache = new SceneTileCache(96, fakeTile);
    /** One frame as the frame routine runs it; answers the mode. */
    const frame = (k: SceneKey, panX: number) => {
      const mode = cache.prepare(k);
      if (mode === "harvest") cache.harvest({} as CanvasImageSource, view(panX));
      if (mode === "tiles") expect(cache.draw(main as unknown as CanvasRenderingContext2D, view(panX), null, paint)).toBe(true);
      return mode;
    };
    return { main, painted, paint, cache, frame };
  }

  it("draws a new scene directly, keeps the tiles its second frame covers, then renders only the rest", () => {
    const { main, painted, frame } = setup();
    expect([frame(key(), 0), frame(key(), 0)]).toEqual(["direct", "harvest"]);
    expect(frame(key(), 0)).toBe("tiles");
    // Of the 4 × 4 visible tiles, the 2 × 2 around the origin lie wholly inside the bitmap (44 to 556 both ways).
    expect(painted).toHaveLength(16 - 4);
    expect(painted.map((w) => [column(w), Math.round((w.y * 0.1) / TILE_PX)])).not.toContainEqual([0, 0]);
    expect(main.drawImage).toHaveBeenCalledTimes(16);
    expect(main.drawImage.mock.calls.map((c) => [c[1], c[2]])).toContainEqual([300 - 2 * TILE_PX, 300 - TILE_PX]);
    expect(main.drawImage.mock.calls.every((c) => Number.isInteger(c[1]) && Number.isInteger(c[2]))).toBe(true);
  });

  it("renders only the tiles a pan newly exposes", () => {
    const { painted, frame } = setup();
    for (let i = 0; i < 3; i++) frame(key(), 0);
    painted.length = 0;
    // 7.3 device pixels: no new tile column yet.
    frame(key(), 73);
    expect(painted).toHaveLength(0);
    // Past the right edge of the last column: one new column of four tiles.
    frame(key(), 2200);
    expect(painted.map(column)).toEqual([2, 2, 2, 2]);
  });

  it("fills the tiles of a still view and a ring around it, a budget's worth per call, and serves the next frame from them", () => {
    const { main, painted, paint, cache, frame } = setup();
    let clock = 0;
    const slowPaint = (c: CanvasRenderingContext2D, world: { x: number; y: number; width: number; height: number }) => {
      clock += 5;
      paint(c, world);
    };
    // 4 × 4 visible tiles and a ring of one: 36 tiles, 6 calls of 6 tiles within a 30 ms budget.
    const calls = [];
    for (let done = false; !done; ) {
      done = cache.fill(key(), view(0), null, slowPaint, clock + 30, () => clock);
      calls.push(done);
    }
    expect(calls).toEqual([false, false, false, false, false, true]);
    expect(painted).toHaveLength(36);
    // The middle first.
    expect(painted.slice(0, 4).map((w) => [column(w), Math.round((w.y * 0.1) / TILE_PX)]).sort()).toEqual([[-1, -1], [-1, 0], [0, -1], [0, 0]]);
    expect(new Set(painted.map((w) => `${w.x},${w.y}`)).size).toBe(36);
    painted.length = 0;
    // The first frame of the gesture draws every visible tile and renders none.
    expect(frame(key(), 0)).toBe("tiles");
    expect(painted).toHaveLength(0);
    expect(main.drawImage).toHaveBeenCalledTimes(16);
    // A pan by a tile's width is still served by the ring.
    expect(frame(key(), 2560)).toBe("tiles");
    expect(painted).toHaveLength(0);
    // Another scene starts over.
    expect(cache.fill(key({ selected: "a" }), view(0), null, paint, Infinity)).toBe(true);
    expect(painted).toHaveLength(36);
  });

  it("lets a fill that stopped short of the view's own tiles start the next gesture afresh, instead of rendering the rest in its first frame", () => {
    const { painted, paint, cache, frame } = setup();
    let clock = 0;
    const slowPaint = (c: CanvasRenderingContext2D, world: { x: number; y: number; width: number; height: number }) => {
      clock += 5;
      paint(c, world);
    };
    expect(cache.fill(key(), view(0), null, slowPaint, clock + 8, () => clock)).toBe(false);
    expect(painted).toHaveLength(2);
    painted.length = 0;
    expect(frame(key(), 0)).toBe("harvest");
    expect(painted).toHaveLength(0);
    // Filled over the view (and its ring), the next scene's first frame is served from tiles.
    expect(cache.fill(key({ selected: "a" }), view(0), null, paint, Infinity)).toBe(true);
    expect(frame(key({ selected: "a" }), 0)).toBe("tiles");
  });

  it("starts over when anything but the pan changes", () => {
    const { frame } = setup();
    for (let i = 0; i < 3; i++) frame(key(), 0);
    expect(frame(key({ selected: "a" }), 0)).toBe("direct");
    expect(frame(key({ selected: "a" }), 0)).toBe("harvest");
    expect(frame(key({ shadows: "empty" }), 0)).toBe("direct");
  });
});
