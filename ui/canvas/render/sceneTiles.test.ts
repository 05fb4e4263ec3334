import { describe, expect, it, vi } from "vitest";
import { SceneTileCache, TILE_PX, type SceneKey, type Tile } from "./sceneTiles";

function fakeTile(): Tile {
  const ctx = { setTransform: vi.fn(), clearRect: vi.fn(), fillRect: vi.fn(), save: vi.fn(), restore: vi.fn(), fillStyle: "" };
  return { canvas: {} as OffscreenCanvas, ctx: ctx as unknown as OffscreenCanvasRenderingContext2D };
}

const ELEMENTS: unknown[] = [];
const key = (over: Partial<SceneKey> = {}): SceneKey => ({
  elements: ELEMENTS, selected: "", zoom: 0.1, pixelRatio: 1, tierPixelRatio: 1, theme: "light", images: null, pickVariant: null,
  editingTodoId: null, editingColumnId: null, paletteNote: null, paletteTodo: null, shadows: "empty", background: null, grid: "", fontEpoch: 0,
  ...over,
});

describe("scene tiles", () => {
  const bitmap = { width: 600, height: 300 };
  const view = (panX: number, panY = 0) => ({ zoom: 0.1, panX, panY, pixelRatio: 1, bitmap });

  function setup() {
    const main = { drawImage: vi.fn() };
    const painted: { x: number; y: number }[] = [];
    const paint = vi.fn((_c: CanvasRenderingContext2D, world: { x: number; y: number }) => painted.push(world));
    const cache = new SceneTileCache(96, fakeTile);
    const draw = (k: SceneKey, panX: number, panY = 0) => cache.draw(main as unknown as CanvasRenderingContext2D, k, view(panX, panY), null, paint);
    return { main, painted, paint, cache, draw };
  }

  it("declines the first two frames of a scene, then draws it from tiles on the world-fixed grid", () => {
    const { main, painted, draw } = setup();
    expect(draw(key(), 0)).toBe(false);
    expect(draw(key(), 0)).toBe(false);
    expect(draw(key(), 0)).toBe(true);
    // Origin at device (300, 150): tiles -2..1 across, -1..0 down.
    expect(painted).toHaveLength(8);
    expect(painted[0]).toEqual({ x: (-2 * TILE_PX) / 0.1, y: -TILE_PX / 0.1, width: TILE_PX / 0.1, height: TILE_PX / 0.1 });
    expect(main.drawImage.mock.calls.map((c) => [c[1], c[2]])).toContainEqual([300 - 2 * TILE_PX, 150 - TILE_PX]);
    expect(main.drawImage.mock.calls.every((c) => Number.isInteger(c[1]) && Number.isInteger(c[2]))).toBe(true);
  });

  it("renders only the tiles a pan newly exposes", () => {
    const { painted, draw } = setup();
    for (let i = 0; i < 3; i++) draw(key(), 0);
    painted.length = 0;
    // 7.3 device pixels to the left: no new tile column yet.
    draw(key(), 73);
    expect(painted).toHaveLength(0);
    // Past the right edge of the last column: one new column of two tiles.
    draw(key(), 2200);
    expect(painted.map((w) => Math.round((w.x * 0.1) / TILE_PX))).toEqual([2, 2]);
  });

  it("starts over when anything but the pan changes", () => {
    const { paint, draw } = setup();
    for (let i = 0; i < 3; i++) draw(key(), 0);
    const painted = paint.mock.calls.length;
    expect(draw(key({ selected: "a" }), 0)).toBe(false);
    expect(draw(key({ selected: "a" }), 0)).toBe(false);
    expect(draw(key({ selected: "a" }), 0)).toBe(true);
    expect(paint.mock.calls.length).toBe(2 * painted);
  });
});
