import { afterEach, describe, expect, it, vi } from "vitest";
import { anchorPosition, findNearestAnchor, lookupFor, resolveConnector } from "@/elements/anchors";
import { parseElements, type CanvasElement, type ConnectorElement } from "@/elements/schema";
import { boardStore, createBoardStore } from "@/boards/store/boardStore";
import { CanvasInteraction, createInteractionHooks, type PointerInput } from "@/canvas/interaction";
import { bindConnectorTool } from "./binding";
import { initialControlPoint, lineTypePatch, switchConnectorLineType } from "./lineType";

const header = { id: "11111111-1111-4111-8111-111111111111", name: "A", createdAt: "", updatedAt: "" };
const note = (id: string, x: number, y = 0, extra: object = {}) => ({ id, type: "note", x, y, width: 200, height: 100, rotation: 0, zIndex: 1, title: "", content: "", ...extra });
const free = (x: number, y: number) => ({ kind: "free" as const, x, y });
const attached = (elementId: string, anchor: string) => ({ kind: "attached" as const, elementId, anchor });
const connector = (id: string, start: object, end: object, extra: object = {}) =>
  ({ id, type: "connector", x: 0, y: 0, width: 1, height: 1, rotation: 0, zIndex: 5, startEndpoint: start, endEndpoint: end, ...extra });

function setup(elements: object[], { zoom = 1, selected = [] as string[], readOnly = false } = {}) {
  const board = createBoardStore();
  board.actions.loadBoard({ board: header, elements, viewport: { zoom, panX: 0, panY: 0 } });
  board.store.setState({ selectedIds: selected, readOnly });
  const binding = bindConnectorTool(board);
  const noop = () => undefined;
  const interaction = new CanvasInteraction(board.document, createInteractionHooks(board.document, () => zoom), () => zoom, {
    onPanStart: noop, onPanMove: noop, onPanEnd: noop, isSpaceHeld: () => false, requestRender: noop, onActivity: noop,
  });
  interaction.registerTool(binding.tool);
  const at = (x: number, y: number): PointerInput => ({ world: { x, y }, clientX: x, clientY: y, button: 0, shiftKey: false, altKey: false, pointerType: "mouse" });
  const press = (x: number, y: number) => interaction.pointerDown(at(x, y));
  const move = (x: number, y: number) => interaction.pointerMove(at(x, y));
  const release = (x: number, y: number) => interaction.pointerUp(at(x, y), false);
  const click = (x: number, y: number) => {
    press(x, y);
    release(x, y);
  };
  const drag = (from: [number, number], to: [number, number]) => {
    press(...from);
    move(...to);
    release(...to);
  };
  const element = (id: string) => board.store.getState().elements.find((el) => el.id === id) as ConnectorElement;
  const connectorMode = (on: boolean) => board.store.setState({ canvasMode: on ? "connector-drawing" : "default" });
  return { board, binding, click, press, move, release, drag, element, connectorMode, state: () => board.store.getState() };
}

describe("anchor positions", () => {
  const [box, turned] = parseElements([note("b", 0, 0, { width: 160, height: 80 }), note("r", 0, 0, { width: 100, height: 50, rotation: 90 })]) as [CanvasElement, CanvasElement];
  it.each([
    ["top-left", { x: 40, y: 0 }],
    ["left-top", { x: 0, y: 20 }],
    ["bottom-3", { x: 30, y: 80 }],
    ["right-3", { x: 160, y: 15 }],
    ["face-8-8", { x: 80, y: 40 }],
    ["face-16-1", { x: 80, y: 40 }],
    ["middle", { x: 80, y: 40 }],
  ])("%s on a 160 × 80 box", (anchor, expected) => {
    expect(anchorPosition(box, anchor)).toEqual(expected);
  });

  it("turns with the element: top-center of a box rotated by 90° lies on its visible right side", () => {
    const p = anchorPosition(turned, "top-center");
    expect(p.x).toBeCloseTo(75, 9);
    expect(p.y).toBeCloseTo(25, 9);
  });
});

describe("snapping ties", () => {
  const image = (id: string, x: number, zIndex: number) => ({ id, type: "image", x, y: 0, width: 100, height: 100, rotation: 0, zIndex, src: "s", originalWidth: 1, originalHeight: 1 });
  it.each([
    ["the first in the list wins over a higher one", [image("low", 0, 1), image("high", 200, 9)], "low", "right-center"],
    ["whatever its z-order", [image("high", 200, 9), image("low", 0, 1)], "high", "left-center"],
  ])("equally near anchors on two images: %s", (_name, list, id, anchor) => {
    const snap = findNearestAnchor(150, 50, parseElements(list), 60);
    expect([snap?.element.id, snap?.anchor.name]).toEqual([id, anchor]);
  });
});

describe("drawing connectors", () => {
  it("creates an attached connector with two presses, without selecting, then leaves connector mode", () => {
    const t = setup([note("a", 0), note("b", 400)]);
    t.connectorMode(true);
    t.click(199, 50);
    expect(t.state().selectedIds).toEqual([]);
    t.move(390, 52);
    expect(t.binding.overlayState().connector).toMatchObject({ previewFrom: { x: 200, y: 50 }, previewPoint: { x: 400, y: 50 }, hovered: { elementId: "b", anchor: "left-center" } });
    t.click(401, 52);
    const created = t.state().elements[2]!;
    expect(created).toEqual({
      id: created.id, type: "connector", x: 196, y: 46, width: 208, height: 8, rotation: 0, zIndex: 2,
      startEndpoint: attached("a", "right-center"), endEndpoint: attached("b", "left-center"),
    });
    expect(t.state().canvasMode).toBe("default");
    expect(t.state().selectedIds).toEqual([]);
    expect(t.state().elements.slice(0, 2).map((el) => el.x)).toEqual([0, 400]);
  });

  it("draws a connector by dragging from one element to the other, and a press that barely moves waits for the second", () => {
    const t = setup([note("a", 0), note("b", 400)]);
    t.connectorMode(true);
    t.drag([199, 50], [401, 52]);
    expect(t.state().elements[2]).toMatchObject({ type: "connector", startEndpoint: attached("a", "right-center"), endEndpoint: attached("b", "left-center") });
    expect(t.state().canvasMode).toBe("default");
    expect(t.binding.overlayState().connector?.previewFrom).toBeNull();

    t.connectorMode(true);
    t.drag([600, 600], [602, 601]);
    expect(t.state().elements).toHaveLength(3);
    expect(t.binding.overlayState().connector?.previewFrom).toEqual({ x: 600, y: 600 });
    t.click(700, 700);
    expect(t.state().elements[3]).toMatchObject({ startEndpoint: free(600, 600), endEndpoint: free(700, 700) });
  });

  it.each([
    ["exactly 20 screen px away stays free", -10, free(100, -10)],
    ["just nearer attaches", -9.99, attached("a", "top-center")],
  ])("at zoom 2, a press %s", (_name, y, expected) => {
    const t = setup([note("a", 0)], { zoom: 2 });
    t.connectorMode(true);
    t.click(100, y);
    t.click(500, 500);
    expect(t.state().elements[1]).toMatchObject({ startEndpoint: expected, endEndpoint: free(500, 500) });
  });

  it("Escape drops the drawing and stays in the mode; a second Escape leaves it", () => {
    const t = setup([note("a", 0)]);
    t.connectorMode(true);
    t.click(300, 300);
    expect(t.binding.escape()).toBe(true);
    expect(t.state().canvasMode).toBe("connector-drawing");
    expect(t.binding.overlayState().connector?.previewFrom).toBeNull();
    t.binding.escape();
    expect(t.state().canvasMode).toBe("default");
    expect(t.binding.escape()).toBe(false);
    expect(t.state().elements).toHaveLength(1);
  });

  it("drops a half-drawn connector when the mode is switched off from outside", () => {
    const t = setup([]);
    t.connectorMode(true);
    t.click(10, 10);
    t.connectorMode(false);
    t.connectorMode(true);
    t.click(50, 50);
    expect(t.state().elements).toHaveLength(0);
    expect(t.binding.overlayState().connector?.previewFrom).toEqual({ x: 50, y: 50 });
  });

  it("shows where a connector would start before the first press", () => {
    const t = setup([note("a", 0)]);
    t.move(300, 300);
    expect(t.binding.overlayState().connector).toMatchObject({ showAnchors: false, previewFrom: null });
    t.connectorMode(true);
    t.move(105, 3);
    expect(t.binding.overlayState().connector).toMatchObject({ showAnchors: true, previewFrom: null, previewPoint: { x: 105, y: 3 }, hovered: { elementId: "a", anchor: "top-center" } });
  });

  it("does not react to presses on a view-only board", () => {
    const t = setup([note("a", 0)], { readOnly: true });
    t.connectorMode(true);
    t.click(10, 10);
    t.click(300, 300);
    expect(t.state().elements).toHaveLength(1);
  });
});

describe("dragging connector handles", () => {
  const line = (extra: object = {}) => connector("c", attached("a", "right-center"), free(300, 50), extra);

  it("re-attaches a dragged end to the anchor it is dropped near and recomputes the box", () => {
    const t = setup([note("a", 0), note("b", 400), line()], { selected: ["c"] });
    t.drag([300, 50], [395, 48]);
    expect(t.element("c")).toMatchObject({ endEndpoint: attached("b", "left-center"), x: 196, y: 46, width: 208, height: 8 });
    expect(t.state().elements.map((el) => el.x).slice(0, 2)).toEqual([0, 400]);
  });

  it("leaves an end where it was when the press does not move", () => {
    const t = setup([note("a", 0), line()], { selected: ["c"] });
    t.click(306, 50);
    t.click(205, 53);
    expect(t.element("c")).toMatchObject({ startEndpoint: attached("a", "right-center"), endEndpoint: free(300, 50) });
  });

  it("frees an end dropped away from every anchor, even on a locked connector", () => {
    const t = setup([note("a", 0), line({ locked: true })], { selected: ["c"] });
    t.drag([200, 50], [250, 250]);
    expect(t.element("c").startEndpoint).toEqual(free(250, 250));
  });

  it("grabs the start of a short connector when both ends are within reach", () => {
    const t = setup([connector("c", free(0, 0), free(16, 0))], { selected: ["c"], zoom: 2 });
    t.drag([4, 0], [40, 40]);
    expect(t.element("c")).toMatchObject({ startEndpoint: free(40, 40), endEndpoint: free(16, 0) });
  });

  it("moves the control point of a curve, but not the one a straight line still stores", () => {
    const curve = setup([connector("c", free(0, 0), free(100, 0), { lineType: "quadratic", controlPoint: { x: 50, y: 40 } })], { selected: ["c"] });
    curve.press(52, 41);
    curve.move(50, 80);
    expect(curve.binding.tool.controlPointOverride()).toEqual({ id: "c", point: { x: 50, y: 80 } });
    curve.release(50, 80);
    expect(curve.element("c")).toMatchObject({ controlPoint: { x: 50, y: 80 }, x: -4, y: -4, width: 108, height: 88 });

    const straight = setup([connector("c", free(0, 0), free(100, 0), { lineType: "straight", controlPoint: { x: 50, y: 40 } })], { selected: ["c"] });
    straight.drag([50, 40], [50, 80]);
    expect(straight.element("c").controlPoint).toEqual({ x: 50, y: 40 });
  });

  it("cannot grab handles on a view-only board", () => {
    const t = setup([note("a", 0), line()], { selected: ["c"], readOnly: true });
    t.drag([300, 50], [500, 500]);
    expect(t.element("c").endEndpoint).toEqual(free(300, 50));
  });
});

describe("connectors and their elements", () => {
  it("follow a moved, resized or rotated element while the stored box stays", () => {
    const t = setup([note("a", 0), connector("c", attached("a", "top-center"), free(500, 500), { x: 1, y: 2, width: 3, height: 4 })]);
    const start = () => resolveConnector(t.element("c"), lookupFor(t.state().elements))!.start;
    t.board.actions.updateElement("a", { x: 100, y: 100 });
    expect(start()).toEqual({ x: 200, y: 100 });
    t.board.actions.updateElement("a", { width: 400 });
    expect(start()).toEqual({ x: 300, y: 100 });
    t.board.actions.updateElement("a", { rotation: 180 });
    expect(start().x).toBeCloseTo(300, 9);
    expect(start().y).toBeCloseTo(200, 9);
    expect(t.element("c")).toMatchObject({ x: 1, y: 2, width: 3, height: 4 });
  });

  it("keep both ends, freed where they were drawn, when their element is deleted", () => {
    const t = setup([note("a", 0), connector("c", attached("a", "left-center"), attached("a", "bottom-right"))]);
    t.board.actions.deleteElements(["a"]);
    expect(t.state().elements).toHaveLength(1);
    expect(t.element("c")).toMatchObject({ startEndpoint: free(0, 50), endEndpoint: free(150, 100) });
  });
});

describe("line type", () => {
  const stored = (x: number, y: number, width: number, height: number) => parseElements([connector("c", free(0, 0), free(1, 1), { x, y, width, height })])[0] as ConnectorElement;

  it.each([
    ["400 × 300: offset capped at 80", stored(0, 0, 400, 300), { x: 152, y: 214 }, { x: 0, y: 0, width: 400, height: 300 }],
    ["40 × 30: offset 12.5", stored(0, 0, 40, 30), { x: 12.5, y: 25 }, { x: 0, y: 0, width: 40, height: 30 }],
    ["100 × 0: 25 towards positive y", stored(0, 10, 100, 0), { x: 50, y: 35 }, { x: 0, y: 10, width: 100, height: 25 }],
    ["0 × 0: the centre", stored(7, 7, 0, 0), { x: 7, y: 7 }, { x: 7, y: 7, width: 0, height: 0 }],
  ])("a curve from a box of %s", (_name, el, cp, box) => {
    expect(initialControlPoint(el)).toEqual(cp);
    expect(lineTypePatch(el, "quadratic")).toEqual({ lineType: "quadratic", controlPoint: cp, ...box });
  });

  afterEach(() => boardStore.reset());

  it("switches a connector of the open board to a curve and back, keeping the box when straightened", () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    boardStore.actions.loadBoard({ board: header, elements: [connector("c", free(0, 0), free(400, 300), { x: 0, y: 0, width: 400, height: 300 })] });
    const current = () => boardStore.store.getState().elements[0] as ConnectorElement;
    switchConnectorLineType("c", "quadratic");
    expect(current()).toMatchObject({ lineType: "quadratic", controlPoint: { x: 152, y: 214 } });
    switchConnectorLineType("c", "straight");
    expect(current().lineType).toBe("straight");
    expect("controlPoint" in current()).toBe(false);
    expect(current()).toMatchObject({ x: 0, y: 0, width: 400, height: 300 });
  });
});
