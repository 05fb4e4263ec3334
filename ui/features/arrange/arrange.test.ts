import { describe, expect, it, vi } from "vitest";
import { parseElements, type CanvasElement } from "@/elements/schema";
import { createBoardStore } from "@/boards/store/boardStore";
import { arrangeRects, readingOrder, shuffledOrder, type ArrangeRect } from "./arrangeRects";
import { applyArrange, computeArrangeMoves, countArrangeableIn, isArrangeable } from "./arrangeElements";
import { ARRANGE_EVENT, parseArrangeRequest } from "./modes";
import { arrangeSeed, mulberry32 } from "./random";
import { createBoardArrange, listenForArrange } from "./boardArrange";
import { boardStore } from "@/boards/store/boardStore";
import { requestArrange } from "./modes";

const rect = (id: string, x: number, y: number, width = 100, height = 100): ArrangeRect => ({ id, x, y, width, height });
const plain = { gridSize: 20, snap: false };
const asObject = (m: Map<string, { x: number; y: number }>) => Object.fromEntries(m);

function notes(specs: Array<Partial<CanvasElement> & { id: string }>): CanvasElement[] {
  return parseElements(specs.map((s, i) => ({ type: "note", x: 0, y: 0, width: 100, height: 100, rotation: 0, zIndex: i + 1, title: "", content: "", ...s })));
}

describe("seeded generator", () => {
  it.each([
    [0, [0.26642920868471265, 0.0003297457005828619, 0.2232720274478197]],
    [1, [0.6270739405881613, 0.002735721180215478, 0.5274470399599522]],
    [42, [0.6011037519201636, 0.44829055899754167, 0.8524657934904099]],
    [4294967295, [0.8964226141106337, 0.189478256739676, 0.7156526781618595]],
  ])("seed %d gives its first three numbers", (seed, expected) => {
    const random = mulberry32(seed);
    expect([random(), random(), random()]).toEqual(expected);
  });

  it.each([
    [7, 0, 7],
    [7, 3, 3668339994],
    [4294967295, 1, 2654435760],
    [0, 2 ** 32 - 1, (2 ** 32 - 2654435761) % 2 ** 32],
  ])("arrangeSeed(%d, %d) = %d", (base, counter, seed) => {
    expect(arrangeSeed(base, counter)).toBe(seed);
  });

  it.each([
    [["a", "b", "c", "d", "e"], 0, ["e", "c", "d", "a", "b"]],
    [["e", "d", "c", "b", "a"], 42, ["a", "e", "c", "b", "d"]],
    [["a", "b", "c", "d"], 1, ["d", "b", "a", "c"]],
  ])("shuffles %j with seed %d by id first, then Fisher–Yates", (ids, seed, expected) => {
    expect(shuffledOrder(ids.map((id) => rect(id, 0, 0)), seed).map((r) => r.id)).toEqual(expected);
  });
});

describe("arrangeRects", () => {
  it.each([
    ["align-left of x 10, 40, 75", "align-left", [rect("a", 10, 0), rect("b", 40, 0), rect("c", 75, 0)], plain, { b: { x: 10, y: 0 }, c: { x: 10, y: 0 } }],
    ["align-left snaps the line 33 up to 40", "align-left", [rect("a", 33, 0), rect("b", 50, 0)], { gridSize: 20, snap: true }, { a: { x: 40, y: 0 }, b: { x: 40, y: 0 } }],
    ["align-left rounds the half at 30 up to 40", "align-left", [rect("a", 30, 0), rect("b", 50, 0)], { gridSize: 20, snap: true }, { a: { x: 40, y: 0 }, b: { x: 40, y: 0 } }],
    ["align-center-x centres widths 100 and 50 at 75", "align-center-x", [rect("a", 0, 0, 100), rect("b", 100, 0, 50)], plain, { a: { x: 25, y: 0 }, b: { x: 50, y: 0 } }],
    ["align-right on the right edge", "align-right", [rect("a", 0, 0, 100), rect("b", 100, 0, 50)], plain, { a: { x: 50, y: 0 } }],
    ["align-bottom keeps x", "align-bottom", [rect("a", 5, 0, 10, 10), rect("b", 7, 50, 10, 30)], plain, { a: { x: 5, y: 70 } }],
    ["align-center-y", "align-center-y", [rect("a", 0, 0, 10, 10), rect("b", 0, 90, 10, 10)], plain, { a: { x: 0, y: 45 }, b: { x: 0, y: 45 } }],
    ["distribute-horizontal: the middle of 0, 15, 100 goes to 50", "distribute-horizontal", [rect("a", 0, 0, 10), rect("b", 15, 0, 10), rect("c", 100, 0, 10)], plain, { b: { x: 50, y: 0 } }],
    ["distribute-horizontal overlaps evenly with a negative gap", "distribute-horizontal", [rect("a", 0, 0, 50), rect("b", 10, 0, 50), rect("c", 60, 0, 50)], plain, { b: { x: 30, y: 0 } }],
    ["distribute-vertical sorts by centre, not by top", "distribute-vertical", [rect("a", 0, 0, 10, 10), rect("big", 0, -40, 10, 200), rect("c", 0, 90, 10, 10)], plain, { big: { x: 0, y: -50 } }],
    ["distribute of two does nothing", "distribute-horizontal", [rect("a", 0, 0), rect("b", 500, 0)], plain, {}],
    ["align of one does nothing", "align-left", [rect("a", 50, 0)], plain, {}],
    ["spread flows in reading order", "spread", [rect("a", 0, 0, 100, 50), rect("b", 300, 0, 100, 100), rect("c", 0, 200, 50, 50)], plain, { b: { x: 0, y: 70 }, c: { x: 0, y: 190 } }],
    ["spread with the grid rounds layout sizes up", "spread", [rect("a", 0, 0, 100, 50), rect("b", 300, 0, 100, 100), rect("c", 0, 200, 50, 50)], { gridSize: 20, snap: true }, { b: { x: 0, y: 80 } }],
    ["spread of a finished flow moves nothing", "spread", [rect("a", 0, 0), rect("b", 120, 0), rect("c", 0, 120), rect("d", 120, 120)], plain, {}],
    ["auto-arrange of five makes rows of 3 and 2", "auto-arrange", [rect("e", 900, 900), rect("d", 600, 900), rect("c", 300, 0), rect("b", 150, 0), rect("a", 0, 0)], plain,
      { b: { x: 120, y: 0 }, c: { x: 240, y: 0 }, d: { x: 0, y: 120 }, e: { x: 120, y: 120 } }],
    ["auto-arrange of four makes 2 by 2 cells of the largest size", "auto-arrange", [rect("a", 10, 10, 50, 30), rect("b", 100, 10, 80, 20), rect("c", 10, 100, 40, 60), rect("d", 100, 100)], plain,
      { b: { x: 130, y: 10 }, c: { x: 10, y: 130 }, d: { x: 130, y: 130 } }],
    ["auto-arrange with the grid snaps cells and origin", "auto-arrange", [rect("a", 13, 7, 90, 90), rect("b", 300, 7, 90, 90)], { gridSize: 20, snap: true }, { a: { x: 20, y: 0 }, b: { x: 140, y: 0 } }],
  ] as const)("%s", (_name, mode, rects, options, expected) => {
    expect(asObject(arrangeRects(rects, mode, options))).toEqual(expected);
  });

  it("keeps a grid of exactly ⌈√n⌉ columns with fractional cell sizes", () => {
    const rects = Array.from({ length: 9 }, (_, i) => rect(`r${i}`, i * 1000, 0, 100.1, 33.3));
    const placed = arrangeRects(rects, "auto-arrange", { gridSize: 0.7, snap: false });
    const rows = new Set([...rects].map((r) => placed.get(r.id)?.y ?? r.y));
    expect(rows.size).toBe(3);
  });

  it("reads rows: an item opens a row at or below the current row's lowest bottom", () => {
    const order = readingOrder([rect("low", 0, 100, 10, 10), rect("right", 50, 5, 10, 10), rect("tall", 20, 0, 10, 100), rect("left", 0, 10, 10, 10)]);
    expect(order.map((r) => r.id)).toEqual(["left", "tall", "right", "low"]);
  });
});

describe("arrange on elements", () => {
  it("uses the rotated box and keeps each element's offset from it", () => {
    const els = notes([{ id: "a", x: 0, y: 0, width: 100, height: 50 }, { id: "r", x: 100, y: 0, width: 100, height: 50, rotation: 90 }]);
    const moves = computeArrangeMoves(els, ["a", "r"], "align-left", plain);
    expect(moves.has("a")).toBe(false);
    expect(moves.get("r")!.x).toBeCloseTo(-25, 9);
    expect(moves.get("r")!.y).toBeCloseTo(0, 9);
  });

  const board = () => [
    ...notes([{ id: "n1", x: 600, y: 0 }, { id: "locked", x: 900, y: 900, locked: true }, { id: "child", x: 310, y: 40 }, { id: "lockedChild", x: 310, y: 200, locked: true }]),
    ...parseElements([
      { id: "col", type: "column", x: 300, y: 50, width: 200, height: 400, rotation: 0, zIndex: 9, title: "", children: ["child", "lockedChild", "missing"], padding: 8, titleFontSize: 14 },
      { id: "line", type: "connector", x: 0, y: 0, width: 1, height: 1, rotation: 0, zIndex: 10, startEndpoint: { kind: "free", x: 0, y: 0 }, endEndpoint: { kind: "free", x: 50, y: 50 } },
    ]),
  ];

  it("moves a column with its unlocked children and leaves locked elements, children and connectors", () => {
    const moves = computeArrangeMoves(board(), [], { mode: "auto-arrange", scope: "board" }, plain);
    expect(asObject(moves)).toEqual({ col: { x: 300, y: 0 }, child: { x: 310, y: -10 }, n1: { x: 520, y: 0 } });
  });

  it("does not arrange selected column children on their own", () => {
    expect(computeArrangeMoves(board(), ["child", "n1", "line", "locked"], "align-left", plain).size).toBe(0);
  });

  it("ignores align and distribute on the whole board", () => {
    expect(computeArrangeMoves(board(), ["col", "n1"], { mode: "align-top", scope: "board" }, plain).size).toBe(0);
    expect([...computeArrangeMoves(board(), ["col", "n1"], { mode: "align-top", scope: "selection" }, plain).keys()]).toEqual(["col", "child"]);
  });

  it("tells what is arrangeable", () => {
    const els = board();
    expect(els.filter((el) => isArrangeable(el, els)).map((el) => el.id)).toEqual(["n1", "col"]);
    expect(countArrangeableIn(els, ["n1", "locked", "child", "line", "nope"])).toBe(1);
  });

  const pair = () => notes([{ id: "a", x: 0, y: 0 }, { id: "b", x: 120, y: 0 }]);

  it("retries a shuffle that keeps the layout with the next seeds, 16 in all", () => {
    const shuffle = { mode: "auto-arrange", scope: "selection", shuffle: true } as const;
    expect(computeArrangeMoves(pair(), ["a", "b"], shuffle, { ...plain, seed: 0 }).size).toBe(2);
    // Seeds 215078 … 215093 all keep the order of two; 215094 swaps it.
    expect(computeArrangeMoves(pair(), ["a", "b"], shuffle, { ...plain, seed: 215078 }).size).toBe(0);
    expect(asObject(computeArrangeMoves(pair(), ["a", "b"], shuffle, { ...plain, seed: 215079 }))).toEqual({ a: { x: 120, y: 0 }, b: { x: 0, y: 0 } });
    expect(computeArrangeMoves(pair(), ["a", "b"], { mode: "auto-arrange", scope: "selection" }, { ...plain, seed: 0 }).size).toBe(0);
  });

  it("writes all moves in one batch and nothing when nothing moves", () => {
    const update = vi.fn();
    expect(applyArrange(pair(), ["a", "b"], "align-top", plain, update)).toBe(0);
    expect(update).not.toHaveBeenCalled();
    const three = notes([{ id: "a", x: 0, y: 0 }, { id: "b", x: 120, y: 30 }, { id: "c", x: 240, y: 60 }]);
    expect(applyArrange(three, ["a", "b", "c"], "align-top", plain, update)).toBe(2);
    expect(update).toHaveBeenCalledTimes(1);
    expect(asObject(update.mock.calls[0]![0])).toEqual({ b: { x: 120, y: 0 }, c: { x: 240, y: 0 } });
  });
});

describe("arrange requests", () => {
  const event = (detail: unknown) => new CustomEvent(ARRANGE_EVENT, { detail });
  it.each([
    [{ mode: "spread", scope: "board" }, { mode: "spread", scope: "board" }],
    [{ mode: "auto-arrange", scope: "selection", shuffle: true }, { mode: "auto-arrange", scope: "selection", shuffle: true }],
    [{ mode: "auto-arrange", scope: "selection", shuffle: "true" }, { mode: "auto-arrange", scope: "selection" }],
    [{ mode: "spread", scope: "all" }, null],
    [{ mode: "explode", scope: "board" }, null],
    ["spread", null],
    [null, null],
    [[{ mode: "spread", scope: "board" }], null],
  ])("%j reads as %j", (detail, expected) => {
    expect(parseArrangeRequest(event(detail))).toEqual(expected);
  });

  function openBoard(extra: Partial<ReturnType<ReturnType<typeof createBoardStore>["store"]["getState"]>> = {}) {
    const board = createBoardStore();
    board.actions.loadBoard({
      board: { id: "b1", name: "B", createdAt: "", updatedAt: "" } as never,
      elements: [
        { id: "a", type: "note", x: 0, y: 0, width: 100, height: 100, rotation: 0, zIndex: 1, title: "", content: "" },
        { id: "b", type: "note", x: 500, y: 300, width: 100, height: 100, rotation: 0, zIndex: 2, title: "", content: "" },
      ],
      viewport: { zoom: 1, panX: 0, panY: 0 },
    });
    board.store.setState({ selectedIds: ["a", "b"], ...extra });
    const update = vi.spyOn(board.actions, "updateElements");
    return { board, update };
  }

  it("applies an accepted event to the open board as one update", () => {
    const { board, update } = openBoard();
    createBoardArrange(board).handleEvent(event({ mode: "auto-arrange", scope: "selection" }));
    expect(update).toHaveBeenCalledTimes(1);
    expect(board.store.getState().elements.map((el) => [el.x, el.y])).toEqual([[0, 0], [120, 0]]);
  });

  it.each([
    ["read-only", { readOnly: true }],
    ["in connector mode", { canvasMode: "connector-drawing" as const }],
  ])("drops events while %s", (_name, extra) => {
    const { board, update } = openBoard(extra);
    createBoardArrange(board).handleEvent(event({ mode: "auto-arrange", scope: "board" }));
    expect(update).not.toHaveBeenCalled();
  });

  it("drops events while the blocking condition holds", () => {
    const { board, update } = openBoard();
    let blocked = true;
    const arrange = createBoardArrange(board, undefined, () => blocked);
    arrange.handleEvent(event({ mode: "auto-arrange", scope: "board" }));
    expect(update).not.toHaveBeenCalled();
    blocked = false;
    arrange.handleEvent(event({ mode: "auto-arrange", scope: "board" }));
    expect(update).toHaveBeenCalledTimes(1);
  });

  it("draws one seed base per board view and changes the layout on every shuffle", () => {
    const { board, update } = openBoard();
    const drawBase = vi.fn(() => 1);
    const arrange = createBoardArrange(board, drawBase);
    const shuffle = { mode: "auto-arrange", scope: "selection", shuffle: true } as const;
    const positions = () => board.store.getState().elements.map((el) => [el.id, el.x, el.y]);
    arrange.arrangeSelection(shuffle);
    expect(positions()).toEqual([["a", 0, 0], ["b", 120, 0]]);
    arrange.arrangeSelection(shuffle);
    expect(positions()).toEqual([["a", 120, 0], ["b", 0, 0]]);
    expect(drawBase).toHaveBeenCalledTimes(1);
    expect(update).toHaveBeenCalledTimes(2);
  });

  it("reaches the open board only while the board page listens", () => {
    boardStore.reset();
    boardStore.actions.loadBoard({
      board: { id: "b1", name: "B", createdAt: "", updatedAt: "" } as never,
      elements: [
        { id: "a", type: "note", x: 0, y: 0, width: 100, height: 100, rotation: 0, zIndex: 1, title: "", content: "" },
        { id: "b", type: "note", x: 500, y: 300, width: 100, height: 100, rotation: 0, zIndex: 2, title: "", content: "" },
      ],
    });
    boardStore.actions.selectElements(["a", "b"]);
    const positions = () => boardStore.store.getState().elements.map((el) => [el.x, el.y]);
    requestArrange("auto-arrange");
    expect(positions()).toEqual([[0, 0], [500, 300]]);
    const stop = listenForArrange();
    requestArrange("auto-arrange");
    expect(positions()).toEqual([[0, 0], [120, 0]]);
    stop();
    boardStore.actions.updateElement("b", { x: 500, y: 300 });
    requestArrange("auto-arrange");
    expect(positions()).toEqual([[0, 0], [500, 300]]);
  });
});
