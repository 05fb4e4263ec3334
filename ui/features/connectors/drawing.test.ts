import { describe, expect, it } from "vitest";
import { parseElements, type CanvasElement } from "@/elements/schema";
import { drawElement } from "@/canvas/render/elementRenderers";
import { CANVAS_THEME_COLORS } from "@/canvas/render/theme";
import type { DrawElementContext } from "@/canvas/render/context";

type Pt = [number, number];
interface Shape { kind: "stroke" | "fill"; points: Pt[]; curve: Pt | null; style: Record<string, unknown> }

/** A 2D context that records each stroked or filled path with the style it was drawn in. */
function recordingContext() {
  const shapes: Shape[] = [];
  const style: Record<string, unknown> = { lineDash: [] };
  let points: Pt[] = [];
  let curve: Pt | null = null;
  const methods: Record<string, (...a: number[]) => unknown> = {
    beginPath: () => { points = []; curve = null; },
    moveTo: (x, y) => points.push([x, y]),
    lineTo: (x, y) => points.push([x, y]),
    quadraticCurveTo: (cx, cy, x, y) => { curve = [cx, cy]; points.push([x, y]); },
    arcTo: (x1, y1) => points.push([x1, y1]),
    setLineDash: ((d: number[]) => { style.lineDash = d; }) as never,
    stroke: () => shapes.push({ kind: "stroke", points, curve, style: { ...style } }),
    fill: () => shapes.push({ kind: "fill", points, curve, style: { ...style } }),
    measureText: (() => ({ width: 40 })) as never,
  };
  const ctx = new Proxy(style, {
    get: (target, key: string) => methods[key] ?? (key in target ? target[key] : () => undefined),
    set: (target, key: string, value) => { target[key] = value; return true; },
  }) as unknown as CanvasRenderingContext2D;
  return { ctx, shapes };
}

const notes = [
  { id: "a", type: "note", x: 0, y: 0, width: 100, height: 100, rotation: 0, zIndex: 1, title: "", content: "" },
];
const line = (extra: object) => ({ id: "c", type: "connector", x: 0, y: 0, width: 1, height: 1, rotation: 0, zIndex: 2,
  startEndpoint: { kind: "attached", elementId: "a", anchor: "right-center" }, endEndpoint: { kind: "free", x: 300, y: 50 }, ...extra });

function draw(connector: object, zoom = 1) {
  const all = parseElements([...notes, connector]);
  const { ctx, shapes } = recordingContext();
  const dc: DrawElementContext = {
    isSelected: false, viewport: { zoom, panX: 0, panY: 0, pixelRatio: 1, tierPixelRatio: 1 }, theme: "dark", colors: CANVAS_THEME_COLORS.dark,
    images: { get: () => undefined }, editingTodoId: null, editingColumnId: null, allElements: all, palettes: {},
  };
  drawElement(ctx, all[all.length - 1] as CanvasElement, dc);
  return shapes;
}

const near = (p: Pt, q: Pt) => Math.abs(p[0] - q[0]) < 1e-9 && Math.abs(p[1] - q[1]) < 1e-9;
/** Same tip, same two base corners in either order. */
const sameHead = (a: Pt[], [tip, c1, c2]: Pt[]) =>
  a.length === 3 && near(a[0]!, tip!) && ((near(a[1]!, c1!) && near(a[2]!, c2!)) || (near(a[1]!, c2!) && near(a[2]!, c1!)));

describe("drawing connectors", () => {
  it("draws a new connector as a solid 2-pixel line in the text colour with an arrowhead at its end", () => {
    const [stroke, head, ...rest] = draw(line({}), 2);
    expect(stroke).toMatchObject({ kind: "stroke", points: [[100, 50], [300, 50]], curve: null, style: { strokeStyle: "#EDEEEB", lineWidth: 1, lineDash: [] } });
    // Tip on the end, 12 px long and 5 px to each side, divided by the zoom.
    expect(sameHead(head!.points, [[300, 50], [294, 52.5], [294, 47.5]])).toBe(true);
    expect(head!.style.fillStyle).toBe("#EDEEEB");
    expect(rest).toEqual([]);
  });

  it.each([
    ["dashed, thick, coloured", { dashStyle: "dashed", lineThickness: 8, lineColor: "#EF4444" }, { lineWidth: 8, lineDash: [8, 4], strokeStyle: "#EF4444" }],
    ["dotted", { dashStyle: "dotted" }, { lineWidth: 2, lineDash: [2, 4] }],
  ])("applies the style: %s", (_name, extra, style) => {
    const [stroke] = draw(line(extra));
    expect(stroke!.style).toMatchObject(style);
  });

  it("scales arrowheads with the thickness and points a curve's start arrow away from the control point", () => {
    const shapes = draw(line({ arrowDirection: "both", lineThickness: 10, lineType: "quadratic", controlPoint: { x: 100, y: 250 } }));
    expect(shapes[0]!.curve).toEqual([100, 250]);
    const heads = shapes.filter((s) => s.kind === "fill").map((s) => s.points);
    // End: from the control point (100, 250) towards (300, 50); start: from the control point straight up to (100, 50).
    const u = Math.SQRT1_2;
    expect(sameHead(heads[0]!, [[300, 50], [300 - 20 * u + 7.5 * u, 50 + 20 * u + 7.5 * u], [300 - 20 * u - 7.5 * u, 50 + 20 * u - 7.5 * u]])).toBe(true);
    expect(sameHead(heads[1]!, [[100, 50], [92.5, 70], [107.5, 70]])).toBe(true);
  });

  it.each([
    ["no arrow", { arrowDirection: "none" }, 0],
    ["a start arrow only", { arrowDirection: "start" }, 1],
  ])("draws %s", (_name, extra, count) => {
    expect(draw(line(extra)).filter((s) => s.kind === "fill")).toHaveLength(count);
  });

  it("draws nothing for a connector whose element is missing, and a quadratic one without a control point straight", () => {
    expect(draw(line({ startEndpoint: { kind: "attached", elementId: "gone", anchor: "top-left" } }))).toEqual([]);
    expect(draw(line({ lineType: "quadratic" }))[0]!.curve).toBeNull();
  });

  it("puts the label box on the middle of the curve", () => {
    const shapes = draw(line({ label: "hi", lineType: "quadratic", controlPoint: { x: 100, y: 250 } }));
    const box = shapes.find((s) => s.kind === "fill" && s.style.fillStyle === "rgba(30, 33, 27, 0.9)");
    expect(box).toBeDefined();
    // Middle of the curve: 0.25·(100, 50) + 0.5·(100, 250) + 0.25·(300, 50) = (150, 150); box 40 + 12 wide, 14 + 6 high.
    const xs = box!.points.map((p) => p[0]), ys = box!.points.map((p) => p[1]);
    expect([Math.min(...xs), Math.max(...xs)]).toEqual([124, 176]);
    expect([Math.min(...ys), Math.max(...ys)]).toEqual([140, 160]);
  });
});
