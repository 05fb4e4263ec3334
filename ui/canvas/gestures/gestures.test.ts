import { describe, expect, it } from "vitest";
import { createMemoryBoardDocument } from "@/elements/document";
import { createDragGesture } from "./drag";
import { createDragSelectGesture } from "./marquee";
import { computeResize, createResizeGesture, getResizeHandle, type ResizeHandle, type ResizeState } from "./resize";
import { computeRotation, createRotateGesture } from "./rotate";
import { createZIndexCallbacks } from "./zOrder";
import { parseElement } from "@/elements/schema";

const sw = (id: string, x: number, y: number, extra: Record<string, unknown> = {}) =>
  ({ id, type: "swatch", x, y, width: 100, height: 50, rotation: 0, zIndex: 1, color: "#000", ...extra });

const board = (elements: unknown[], grid = { enabled: false, size: 20 }) => createMemoryBoardDocument({ elements, grid });
const at = (doc: ReturnType<typeof board>, id: string) => doc.getState().elements.find((e) => e.id === id)!;

describe("moving", () => {
  it.each([
    ["snaps to the nearest grid line", { x: 0, y: 0 }, { dx: 13, dy: 0 }, true, false, { x: 20, y: 0 }],
    ["lands on the grid from an off-grid start", { x: 3, y: 3 }, { dx: 10, dy: 10 }, true, false, { x: 20, y: 20 }],
    ["with Shift moves by the plain delta", { x: 3, y: 3 }, { dx: 10, dy: 10 }, true, true, { x: 13, y: 13 }],
    ["without a grid moves by the plain delta", { x: 0, y: 0 }, { dx: 13, dy: 7 }, false, false, { x: 13, y: 7 }],
  ])("%s", (_name, start, delta, gridOn, noSnap, expected) => {
    const doc = board([sw("a", start.x, start.y)], { enabled: gridOn, size: 20 });
    const drag = createDragGesture(doc);
    drag.startDrag(0, 0, "a");
    drag.updateDrag(delta.dx, delta.dy, noSnap);
    expect({ x: at(doc, "a").x, y: at(doc, "a").y }).toEqual(expected);
  });

  it("snaps the corner of a rotated element's bounds, not its position", () => {
    const doc = board([sw("r", 0, 0, { rotation: 45 })], { enabled: true, size: 20 });
    const drag = createDragGesture(doc);
    drag.startDrag(0, 0, "r");
    drag.updateDrag(7, 7, false);
    const r = at(doc, "r");
    const half = (Math.SQRT1_2 * 150) / 2; // half the rotated bounds' side
    const left = r.x + 50 - half, top = r.y + 25 - half;
    expect(Math.abs(left / 20 - Math.round(left / 20))).toBeLessThan(1e-9);
    expect(Math.abs(top / 20 - Math.round(top / 20))).toBeLessThan(1e-9);
  });

  it("snaps a selection of several elements as one, keeping their spacing", () => {
    // Off-grid spacing (37, 11) and a rotated member: each would land elsewhere if snapped alone.
    const doc = board([sw("a", 3, 3), sw("b", 40, 14), sw("r", 95, 62, { rotation: 30 })], { enabled: true, size: 20 });
    doc.selectElements(["a", "b", "r"]);
    const drag = createDragGesture(doc);
    drag.startDrag(0, 0, "b");
    drag.updateDrag(10, 10, false);
    expect(["a", "b", "r"].map((id) => [at(doc, id).x, at(doc, id).y])).toEqual([[20, 20], [57, 31], [112, 79]]);
  });

  it("moves only unlocked elements and carries a column's unlocked children", () => {
    const doc = board([
      { id: "col", type: "column", x: 0, y: 0, width: 200, height: 300, rotation: 0, zIndex: 1, title: "", children: ["kid", "stuck"], padding: 10, titleFontSize: 16 },
      sw("kid", 10, 40),
      sw("stuck", 10, 100, { locked: true }),
      sw("locked", 400, 0, { locked: true }),
    ]);
    doc.selectElements(["col", "locked"]);
    const drag = createDragGesture(doc);
    drag.startDrag(0, 0, "col");
    drag.updateDrag(30, 5, false);
    expect([at(doc, "col").x, at(doc, "kid").x, at(doc, "kid").y, at(doc, "stuck").x, at(doc, "locked").x]).toEqual([30, 40, 45, 10, 400]);
  });
});

describe("resizing", () => {
  const state = (handle: ResizeHandle, type = "swatch", w = 200, h = 100): ResizeState => ({
    handle, elementId: "a", elementType: type, startPos: { x: 0, y: 0 }, startBounds: { x: 0, y: 0, width: w, height: h },
    rotation: 0, anchorWorld: null, parentColumnId: null,
  });
  const minH = (h: number) => () => h;

  it.each([
    ["se keeps the aspect", "se", "image", 100, 10, true, null, { x: 0, y: 0, width: 300, height: 150 }],
    ["se with Shift follows the pointer", "se", "image", 100, 10, false, null, { x: 0, y: 0, width: 300, height: 110 }],
    ["nw keeps the aspect and the bottom edge", "nw", "swatch", -100, 0, true, null, { x: -100, y: -50, width: 300, height: 150 }],
    ["w stops at the minimum width with the right edge kept", "w", "swatch", 190, 0, true, null, { x: 180, y: 0, width: 20, height: 100 }],
    ["n stops at the minimum height with the bottom kept", "n", "swatch", 0, 95, true, null, { x: 0, y: 80, width: 200, height: 20 }],
    ["a swatch snaps its moved edge", "e", "swatch", 13, 0, true, { enabled: true, size: 20 }, { x: 0, y: 0, width: 220, height: 100 }],
    ["an image never snaps", "e", "image", 13, 0, true, { enabled: true, size: 20 }, { x: 0, y: 0, width: 213, height: 100 }],
  ] as const)("%s", (_name, handle, type, dx, dy, keep, grid, expected) => {
    const min = type === "image" ? 20 : 20;
    expect(computeResize(state(handle, type), dx, dy, keep, grid, min, minH(20))).toEqual(expected);
  });

  it("holds a note at the height its content needs", () => {
    expect(computeResize(state("se", "note"), 100, 0, false, null, 48, (w) => (w > 250 ? 130 : 48))).toEqual({ x: 0, y: 0, width: 300, height: 130 });
  });

  it("keeps the opposite corner of a rotated image fixed on screen", () => {
    const doc = board([{ id: "img", type: "image", x: 0, y: 0, width: 200, height: 100, rotation: 30, zIndex: 1, src: "a", originalWidth: 200, originalHeight: 100 }]);
    const resize = createResizeGesture(doc);
    const seBefore = corner(at(doc, "img"), 1, 1);
    resize.startResize("img", 0, 0, "nw");
    resize.updateResize(-40, -25, true, false);
    const after = at(doc, "img");
    expect(after.width).toBeCloseTo(200 + 40 * Math.cos(Math.PI / 6) + 25 * Math.sin(Math.PI / 6), 9);
    const seAfter = corner(after, 1, 1);
    expect(seAfter.x).toBeCloseTo(seBefore.x, 9);
    expect(seAfter.y).toBeCloseTo(seBefore.y, 9);
  });

  it.each([
    [0, 0, "nw"], [200, 100, "se"], [100, -5, "n"], [100, 104, "s"], [-5, 50, "w"], [205, 50, "e"], [100, 50, null], [100, -40, null],
  ] as const)("handle at (%d, %d) is %s", (x, y, expected) => {
    expect(getResizeHandle(parseElement(sw("a", 0, 0, { width: 200, height: 100 })), x, y)).toBe(expected);
  });

  it("gives connectors no handles and refuses locked elements", () => {
    const doc = board([sw("l", 0, 0, { locked: true })]);
    const resize = createResizeGesture(doc);
    resize.startResize("l", 0, 0, "se");
    expect(resize.isResizing()).toBe(false);
    const connector = parseElement({ id: "c", type: "connector", x: 0, y: 0, width: 10, height: 10, rotation: 0, zIndex: 0, startEndpoint: { kind: "free", x: 0, y: 0 }, endEndpoint: { kind: "free", x: 10, y: 10 } });
    expect(getResizeHandle(connector, 0, 0)).toBeNull();
  });
});

function corner(el: { x: number; y: number; width: number; height: number; rotation: number }, fx: number, fy: number) {
  const cx = el.x + el.width / 2, cy = el.y + el.height / 2;
  const r = (el.rotation * Math.PI) / 180;
  const dx = el.x + fx * el.width - cx, dy = el.y + fy * el.height - cy;
  return { x: cx + dx * Math.cos(r) - dy * Math.sin(r), y: cy + dx * Math.sin(r) + dy * Math.cos(r) };
}

describe("rotating", () => {
  it.each([
    [0, 22, true, 15], [0, 23, true, 30], [0, -10, false, 350], [350, 20, false, 10], [10, -10, true, 0],
  ])("from %d by %d (snap %s) gives %d", (start, by, snap, expected) => {
    expect(computeRotation(start, 0, by, snap)).toBe(expected);
  });

  it("finds the handle 30 screen pixels above the top edge in the turned frame", () => {
    const doc = board([]);
    const rotate = createRotateGesture(doc, { getZoom: () => 2 });
    const img = parseElement({ id: "i", type: "image", x: 0, y: 0, width: 100, height: 100, rotation: 90, zIndex: 1, src: "s", originalWidth: 1, originalHeight: 1 });
    // Turned 90° clockwise, the top edge faces right: the handle sits at (100 + 15, 50).
    expect(rotate.getRotationHandle(img, 115, 50)).not.toBeNull();
    expect(rotate.getRotationHandle(img, 50, -15)).toBeNull();
  });
});

describe("marquee and stacking order", () => {
  it("selects what the rectangle touches, locked included; Shift adds", () => {
    const doc = board([sw("a", 0, 0), sw("b", 100, 0, { locked: true }), sw("c", 300, 300)]);
    doc.selectElements(["c"]);
    const m = createDragSelectGesture(doc);
    m.startDragSelect(-10, -10);
    m.updateDragSelect(100, 0);
    m.endDragSelect(false);
    expect(doc.getState().selectedIds).toEqual(["a", "b"]);
    m.startDragSelect(350, 320);
    m.endDragSelect(true);
    expect(doc.getState().selectedIds).toEqual(["a", "b", "c"]);
    m.startDragSelect(-100, -100);
    m.cancelDragSelect();
    expect(m.getSelectionRect()).toBeNull();
  });

  const zBoard = () => board([sw("a", 0, 0, { zIndex: 1 }), sw("b", 0, 0, { zIndex: 2 }), sw("c", 0, 0, { zIndex: 3 }), sw("d", 0, 0, { zIndex: 4 })]);
  const zs = (doc: ReturnType<typeof board>) => doc.getState().elements.map((e) => e.zIndex);
  it.each([
    ["bring to front", ["b", "a"], "bringToFront", [6, 5, 3, 4]],
    ["send to back", ["c", "d"], "sendToBack", [1, 2, -1, 0]],
    ["bring forward", ["b"], "bringForward", [1, 3, 2, 4]],
    ["send backward", ["c", "d"], "sendBackward", [1, 4, 2, 3]],
  ] as const)("%s", (_name, selection, op, expected) => {
    const doc = zBoard();
    doc.selectElements(selection);
    createZIndexCallbacks(doc)[op]();
    expect(zs(doc)).toEqual(expected);
  });

  it("keeps raising the selection on repeated bring to front", () => {
    const doc = zBoard();
    doc.selectElements(["a"]);
    const z = createZIndexCallbacks(doc);
    z.bringToFront();
    z.bringToFront();
    expect(at(doc, "a").zIndex).toBe(6);
  });
});
