import { describe, expect, it, vi } from "vitest";
import type { SceneKey, Tile } from "./sceneTiles";
import { tileLevelFor, ZoomTileLevels } from "./zoomTiles";

function fakeTile(): Tile {
  const canvas = {} as OffscreenCanvas;
  const ctx = { canvas, setTransform: vi.fn(), clearRect: vi.fn(), fillRect: vi.fn(), save: vi.fn(), restore: vi.fn(), drawImage: vi.fn(), getImageData: vi.fn(), fillStyle: "" };
  return { canvas, ctx: ctx as unknown as OffscreenCanvasRenderingContext2D };
}

const ELEMENTS: unknown[] = [];
const key = (over: Partial<SceneKey> = {}): SceneKey => ({
  elements: ELEMENTS, selected: "", zoom: 0.25, pixelRatio: 1, tierPixelRatio: 1, theme: "light", images: null, pickVariant: null,
  editingTodoId: null, editingColumnId: null, paletteNote: null, paletteTodo: null, shadows: "empty", background: null, grid: "", fontEpoch: 0,
  ...over,
});

// A 512 × 512 bitmap centred on the world origin.
const view = (zoom: number) => ({ zoom, panX: 0, panY: 0, pixelRatio: 1, bitmap: { width: 512, height: 512 } });

/** The frame's canvas: records its drawImage calls, and the rectangles it clips to. */
function mainCanvas() {
  const clips: number[][] = [];
  let path: number[][] = [];
  return {
    clips,
    drawImage: vi.fn(), save: vi.fn(), restore: vi.fn(), setTransform: vi.fn(), fillRect: vi.fn(), fillStyle: "",
    beginPath: () => (path = []),
    rect: (x: number, y: number, w: number, h: number) => path.push([x, y, w, h]),
    clip: () => clips.push(...path),
  };
}

function setup() {
  let clock = 0;
  const main = mainCanvas();
  const painted: { level: number; world: { x: number; y: number } }[] = [];
  /** What was painted straight onto the frame's canvas. */
  const direct: { level: number; world: { x: number; y: number; width: number; height: number } }[] = [];
  // Each tile takes 5 ms to paint.
  const paint = (level: number) => (c: CanvasRenderingContext2D, world: { x: number; y: number; width: number; height: number }) => {
    if ((c as unknown) === main) return void direct.push({ level, world });
    clock += 5;
    painted.push({ level, world });
  };
  const levels = new ZoomTileLevels(160, fakeTile, () => clock);
  const frame = (zoom: number, budgetMs: number, k = key()) =>
    levels.draw(main as unknown as CanvasRenderingContext2D, k, view(zoom), null, paint, clock + budgetMs);
  return { levels, main, painted, direct, paint, frame, now: () => clock };
}

describe("zoom tile levels", () => {
  it.each([
    [0.25, 0.25],
    [0.28, 0.25],
    [0.3, Math.SQRT1_2 / 2],
    [0.32, Math.SQRT1_2 / 2],
    [0.1, 0.125 * Math.SQRT1_2],
    [0.74, Math.SQRT1_2],
  ])("a zoom of %s is served by the level %s", (zoom, level) => {
    expect(tileLevelFor(zoom)).toBeCloseTo(level, 12);
  });

  it("renders the missing tiles of a step nearest the middle first, a budget's worth per frame, until the view is whole", () => {
    const { frame, painted, main } = setup();
    // At level 0.25 the 512-pixel view covers 2 × 2 tiles of 256 pixels. Tiles take 5 ms: in an 8 ms
    // budget a second tile would end past it, so it is left to the next frame.
    expect(frame(0.25, 8)).toBe("partial");
    expect(painted).toHaveLength(1);
    expect(frame(0.25, 12)).toBe("partial");
    expect(painted).toHaveLength(3);
    expect(frame(0.25, 12)).toBe("complete");
    expect(painted).toHaveLength(4);
    expect(new Set(painted.map((p) => `${p.world.x},${p.world.y}`)).size).toBe(4);
    // Drawn where the view shows their world squares: the 1024-unit tile left of the origin at device 0.
    expect(main.drawImage.mock.calls.map((c) => c.slice(1))).toContainEqual([0, 0, 256, 256]);
    main.drawImage.mockClear();
    expect(frame(0.25, 8)).toBe("complete");
    expect(painted).toHaveLength(4);
    expect(main.drawImage).toHaveBeenCalledTimes(4);
  });

  it("scales a level's tiles to the frame's zoom on whole pixels, so neighbours meet without seams", () => {
    const { frame, main } = setup();
    frame(0.25, 100);
    main.drawImage.mockClear();
    frame(0.27, 100);
    const rects = main.drawImage.mock.calls.map((c) => c.slice(1) as number[]);
    expect(rects.every((r) => r.every(Number.isInteger))).toBe(true);
    const xs = [...new Set(rects.map((r) => r[0]!))].sort((a, b) => a - b);
    const left = rects.find((r) => r[0] === xs[0])!;
    expect(left[0]! + left[2]!).toBe(xs[1]);
    // 256 pixels scaled by 0.27 / 0.25.
    expect(Math.abs(left[2]! - 276.48)).toBeLessThan(1);
  });

  it("lets another level stand in behind the tiles not rendered yet, and prepares the levels around a still view", () => {
    const { levels, frame, painted, main, paint, now } = setup();
    // A still view at 0.25 prepares its own level and one rung in and out.
    expect(levels.prepare(key(), view(0.25), null, paint, now() + 1000)).toBe(true);
    expect(new Set(painted.map((p) => p.level))).toEqual(new Set([0.25, 0.25 * Math.SQRT2, 0.25 / Math.SQRT2]));
    const prepared = painted.length;
    // A step out to the prepared rung finds every tile.
    expect(frame(0.18, 8)).toBe("complete");
    expect(painted).toHaveLength(prepared);
    // Two rungs out nothing is prepared: the nearest level is drawn first, under the new one.
    main.drawImage.mockClear();
    expect(frame(0.125, 0)).toBe("partial");
    expect(painted.at(-1)!.level).toBe(0.125);
    expect(main.drawImage.mock.calls.length).toBeGreaterThan(1);
  });

  // The device rectangle a drawImage call covers, for 5- and 9-argument calls.
  const dest = (c: unknown[]) => (c.length === 9 ? c.slice(5) : c.slice(1)) as number[];
  const overlap = (a: number[], b: number[]) =>
    Math.max(0, Math.min(a[0]! + a[2]!, b[0]! + b[2]!) - Math.max(a[0]!, b[0]!)) * Math.max(0, Math.min(a[1]! + a[3]!, b[1]! + b[3]!) - Math.max(a[1]!, b[1]!));
  /** Whether the calls paint every pixel of the 512 × 512 view exactly once. */
  const paintsEachPixelOnce = (calls: unknown[][]) => {
    const inView = calls.map(dest).map((r) => {
      const x0 = Math.max(0, r[0]!), y0 = Math.max(0, r[1]!), x1 = Math.min(512, r[0]! + r[2]!), y1 = Math.min(512, r[1]! + r[3]!);
      return [x0, y0, Math.max(0, x1 - x0), Math.max(0, y1 - y0)];
    });
    const twice = inView.some((a, i) => inView.some((b, j) => j > i && overlap(a, b) > 0));
    return !twice && inView.reduce((sum, r) => sum + r[2]! * r[3]!, 0) === 512 * 512;
  };

  it("lets another level stand in only under the places its own level has no tile for yet, each pixel drawn once", () => {
    const { frame, main } = setup();
    // Level 0.25 complete (2 × 2 tiles), then a step to the level one rung in (4 × 4 tiles of which 1 rendered).
    frame(0.25, 100);
    main.drawImage.mockClear();
    expect(frame(0.35, 0)).toBe("partial");
    const calls = main.drawImage.mock.calls;
    // The stand-in draws parts of the level's tiles (9 arguments), the own level its tiles whole.
    expect(calls.filter((c) => c.length === 5)).toHaveLength(1);
    expect(calls.filter((c) => c.length === 9).length).toBeGreaterThan(0);
    expect(paintsEachPixelOnce(calls)).toBe(true);
    // Once the own level is complete, nothing else is drawn.
    expect(frame(0.35, 100)).toBe("complete");
    main.drawImage.mockClear();
    expect(frame(0.35, 100)).toBe("complete");
    expect(main.drawImage).toHaveBeenCalledTimes(16);
    expect(main.drawImage.mock.calls.every((c) => c.length === 5)).toBe(true);
  });

  it("fills a hole from the nearest level that covers it whole", () => {
    const levelOf = new Map<unknown, number>();
    let clock = 0;
    const levels = new ZoomTileLevels(160, fakeTile, () => clock);
    const paint = (level: number) => (c: CanvasRenderingContext2D) => {
      clock += 1;
      levelOf.set((c as unknown as { canvas: unknown }).canvas, level);
    };
    const main = mainCanvas();
    // A still view at 0.25 prepares 0.25 and the rungs 0.354 and 0.177 around it; 0.354 and 0.25 both cover a view at 0.5.
    levels.prepare(key(), view(0.25), null, paint, Infinity);
    expect(levels.draw(main as unknown as CanvasRenderingContext2D, key(), view(0.5), null, paint, clock)).toBe("partial");
    const standIns = main.drawImage.mock.calls.filter((c) => c.length === 9);
    expect(standIns.length).toBeGreaterThan(0);
    expect(new Set(standIns.map((c) => levelOf.get(c[0])))).toEqual(new Set([0.25 * Math.SQRT2]));
    expect(paintsEachPixelOnce(main.drawImage.mock.calls)).toBe(true);
  });

  // Device rectangles [x, y, width, height]: their total area, and whether any two overlap.
  const area = (rects: number[][]) => rects.reduce((sum, r) => sum + r[2]! * r[3]!, 0);
  const anyOverlap = (rects: number[][]) => rects.some((a, i) => rects.some((b, j) => j > i && overlap(a, b) > 0));

  it.each([
    // Nothing rendered before: one tile of the 2 × 2 is rendered, the other three places are drawn directly.
    ["no other level", [] as number[], 0.25, 3 * 256 * 256],
    // Level 0.25 complete covers the middle 256 × 256 of a view at 0.125 (2 × 2 tiles of 2048 units, one
    // rendered): of the three other places, only what lies outside that middle is drawn directly.
    ["a nearer level under part of the view", [0.25], 0.125, 3 * 256 * 256 - 3 * 128 * 128],
  ])("draws directly the parts of a frame that no level has tiles for (%s)", (_name, before, zoom, directArea) => {
    const { frame, main, direct } = setup();
    for (const z of before) frame(z, 100);
    main.drawImage.mockClear();
    expect(frame(zoom, 0)).toBe("partial");
    // At the frame's own zoom, onto its canvas, clipped to what nothing else drew.
    expect(direct.map((d) => d.level)).toEqual([zoom]);
    expect(area(main.clips)).toBe(directArea);
    const drawn = main.drawImage.mock.calls.map(dest);
    expect(anyOverlap([...main.clips, ...drawn])).toBe(false);
    expect(area(main.clips) + area(drawn)).toBe(512 * 512);
    // The painted world rectangle holds every clipped place (the view is centred on the world origin).
    const w = direct[0]!.world, s = zoom;
    for (const [x, y, width, height] of main.clips) {
      expect(w.x * s + 256).toBeLessThanOrEqual(x! + 1e-9);
      expect(w.y * s + 256).toBeLessThanOrEqual(y! + 1e-9);
      expect((w.x + w.width) * s + 256).toBeGreaterThanOrEqual(x! + width! - 1e-9);
      expect((w.y + w.height) * s + 256).toBeGreaterThanOrEqual(y! + height! - 1e-9);
    }
  });

  it("draws nothing directly once the own level or a level covering the holes is there", () => {
    const { frame, direct } = setup();
    frame(0.25, 100);
    frame(0.35, 0);
    expect(direct).toEqual([]);
    frame(0.35, 100);
    frame(0.35, 100);
    expect(direct).toEqual([]);
  });

  it("drops its tiles when the scene changes apart from the zoom", () => {
    const { frame, painted } = setup();
    frame(0.25, 100);
    frame(0.26, 100, key({ zoom: 0.26 }));
    expect(painted).toHaveLength(4);
    frame(0.25, 100, key({ selected: "a" }));
    expect(painted).toHaveLength(8);
  });

  it("declines a view that needs more tiles than it keeps", () => {
    const levels = new ZoomTileLevels(3, fakeTile, () => 0);
    const main = mainCanvas();
    expect(levels.draw(main as unknown as CanvasRenderingContext2D, key(), view(0.25), null, () => () => undefined, 10)).toBe("declined");
    expect(main.drawImage).not.toHaveBeenCalled();
  });
});
