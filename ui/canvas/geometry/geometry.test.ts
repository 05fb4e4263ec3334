import { describe, expect, it } from "vitest";
import { parseElements, type CanvasElement } from "@/elements/schema";
import { getElementAtPosition } from "./hitTest";
import { cullElements } from "./sceneIndex";
import { applyViewportDelta, fitToContent, screenToCanvas, wheelToViewportDelta } from "./viewport";

const rect = (id: string, x: number, y: number, w: number, h: number, z: number, extra: Record<string, unknown> = {}) =>
  ({ id, type: "swatch", x, y, width: w, height: h, rotation: 0, zIndex: z, color: "#000", ...extra });
const line = (id: string, x0: number, y0: number, x1: number, y1: number, z: number, extra: Record<string, unknown> = {}) =>
  ({ id, type: "connector", x: 0, y: 0, width: 1, height: 1, rotation: 0, zIndex: z,
     startEndpoint: { kind: "free", x: x0, y: y0 }, endEndpoint: { kind: "free", x: x1, y: y1 }, ...extra });

describe("hit testing", () => {
  const board = parseElements([
    rect("low", 0, 0, 100, 100, 1),
    rect("high", 50, 50, 100, 100, 2),
    rect("tie-first", 300, 0, 50, 50, 5),
    rect("tie-second", 300, 0, 50, 50, 5),
    rect("rotated", 500, 0, 200, 20, 1, { rotation: 90 }),
    line("over", 0, 30, 200, 30, 10),
    line("under", 0, 60, 200, 60, 0),
    line("near-a", 1000, 0, 1000, 100, 3),
    line("near-b", 1000.0005, 0, 1000.0005, 100, 2),
    line("dangling", 0, 0, 0, 0, 20, { startEndpoint: { kind: "attached", elementId: "nope", anchor: "top-left" } }),
    line("curve", 2000, 0, 2200, 0, 1, { lineType: "quadratic", controlPoint: { x: 2100, y: 200 } }),
  ]);

  it.each([
    ["the higher of two overlapping elements", 75, 75, 1, "high"],
    ["the later element on a zIndex tie", 310, 10, 1, "tie-second"],
    ["a connector line over a note within 5 screen px", 20, 34, 1, "over"],
    ["the element when the connector is 6 px away", 20, 36.5, 1, "low"],
    ["the covering element, never a connector below it", 20, 60, 1, "low"],
    ["the higher connector when two are within 0.001", 1000.0002, 50, 1, "near-a"],
    ["a connector within 5 screen px at zoom 0.5 (10 world units)", 20, 40, 0.5, "over"],
    ["a rotated element inside its turned frame", 600, 90, 1, "rotated"],
    ["nothing outside a rotated element's turned frame", 690, 10, 1, null],
    ["a curve near its middle", 2100, 100, 1, "curve"],
    ["nothing on empty canvas", -500, -500, 1, null],
  ])("%s", (_name, x, y, zoom, expected) => {
    expect(getElementAtPosition(x, y, board, zoom)?.id ?? null).toBe(expected);
  });
});

describe("culling", () => {
  const board = parseElements([
    rect("inside", 0, 0, 10, 10, 1),
    rect("touching-margin", 110, 0, 10, 10, 1),
    rect("far", 500, 500, 10, 10, 1),
    rect("titled-above", 0, 128, 10, 10, 1, { title: "t" }),
    line("dangling", 0, 0, 0, 0, 1, { startEndpoint: { kind: "attached", elementId: "nope", anchor: "top-left" } }),
    rect("spun-in", -50, 180, 200, 10, 1, { rotation: 90 }),
    rect("spun-out", 0, 180, 10, 200, 1, { rotation: 90 }),
  ]);
  it("keeps what meets the view grown by the margin, titled strips and unresolvable connectors", () => {
    const visible = cullElements(board, { x: 0, y: 0, width: 100, height: 100 }, 10).map((e) => e.id);
    expect(visible.sort()).toEqual(["dangling", "inside", "spun-in", "titled-above", "touching-margin"]);
  });
});

describe("viewport", () => {
  const canvasRect = { left: 0, top: 0, width: 800, height: 600 };
  it("keeps the world point under the pointer fixed while zooming", () => {
    const v = { zoom: 1, panX: 10, panY: -20 };
    const before = screenToCanvas(100, 50, canvasRect, v);
    const next = applyViewportDelta(v, canvasRect, { dx: 0, dy: 0, deltaScale: 2 }, 100, 50)!;
    expect(next.zoom).toBe(2);
    const after = screenToCanvas(100, 50, canvasRect, next);
    expect(after.x).toBeCloseTo(before.x, 9);
    expect(after.y).toBeCloseTo(before.y, 9);
  });

  it.each([
    ["zooming in at the limit", { zoom: 5, panX: 0, panY: 0 }, { dx: 0, dy: 0, deltaScale: 1.1 }, null],
    ["zooming out at the limit", { zoom: 0.1, panX: 0, panY: 0 }, { dx: 0, dy: 0, deltaScale: 0.9 }, null],
    ["panning past the limit", { zoom: 1, panX: 99_990, panY: 0 }, { dx: -50, dy: 0, deltaScale: 1 }, { zoom: 1, panX: 100_000, panY: 0 }],
    ["a non-positive scale", { zoom: 1, panX: 0, panY: 0 }, { dx: 0, dy: 0, deltaScale: 0 }, null],
    ["a non-finite delta", { zoom: 1, panX: 0, panY: 0 }, { dx: NaN, dy: 0, deltaScale: 1 }, null],
  ])("%s", (_name, v, delta, expected) => {
    expect(applyViewportDelta(v, canvasRect, delta, 400, 300)).toEqual(expected);
  });

  it.each([
    ["Ctrl-wheel clamps dy to 20", { deltaX: 0, deltaY: -100, deltaMode: 0, ctrlKey: true }, "pan", { dx: 0, dy: 0, deltaScale: Math.exp(0.2) }],
    ["line mode scales by 16", { deltaX: 1, deltaY: 2, deltaMode: 1, ctrlKey: false }, "pan", { dx: -16, dy: -32, deltaScale: 1 }],
    ["page mode scales by 400", { deltaX: 0, deltaY: 1, deltaMode: 2, ctrlKey: false }, "pan", { dx: -0, dy: -400, deltaScale: 1 }],
    ["zoom mode steps out by 0.9", { deltaX: 0, deltaY: 3, deltaMode: 0, ctrlKey: false }, "zoom", { dx: 0, dy: 0, deltaScale: 0.9 }],
    ["zoom mode ignores a horizontal-only wheel", { deltaX: 5, deltaY: 0, deltaMode: 0, ctrlKey: false }, "zoom", null],
    ["an unknown mode pans", { deltaX: 3, deltaY: 0, deltaMode: 0, ctrlKey: false }, "other", { dx: -3, dy: -0, deltaScale: 1 }],
    ["no movement is ignored", { deltaX: 0, deltaY: 0, deltaMode: 0, ctrlKey: false }, "pan", null],
  ])("wheel: %s", (_name, event, mode, expected) => {
    expect(wheelToViewportDelta(event, mode)).toEqual(expected);
  });

  it.each([
    ["one element fits at zoom 1 centred on it", [rect("a", 0, 0, 100, 100, 1)], { zoom: 1, panX: 50, panY: 50 }],
    ["a huge board zooms far below the limit", [rect("a", 0, 0, 100_000, 10, 1)], { zoom: 640 / 100_000, panX: 50_000, panY: 5 }],
  ])("fit to content: %s", (_name, elements, expected) => {
    const fit = fitToContent(parseElements(elements) as CanvasElement[], { width: 800, height: 600 })!;
    expect(fit.zoom).toBeCloseTo(expected.zoom, 12);
    expect(fit.panX).toBeCloseTo(expected.panX, 9);
    expect(fit.panY).toBeCloseTo(expected.panY, 9);
  });
});
