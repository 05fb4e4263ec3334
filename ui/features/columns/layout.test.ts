import { describe, expect, it } from "vitest";
import type { CanvasElement, ColumnElement } from "@/elements/schema";
import {
  columnContentBottom, columnContentMinHeight, columnRows, findColumnInsertion, layoutColumn, lookupOf, placeIntoColumn, realignColumnRows,
  type Patches,
} from "./layout";
import { columnMinWidth, childStartsOf, resizeColumn, resizeColumnChild } from "./resizeRules";

const column = (over: Partial<ColumnElement> = {}): ColumnElement => ({
  id: "col", type: "column", x: 0, y: 0, width: 400, height: 600, rotation: 0, zIndex: 5,
  title: "New Column", children: [], padding: 16, titleFontSize: 18, ...over,
});
const note = (id: string, x: number, y: number, width = 100, height = 100, over: Record<string, unknown> = {}): CanvasElement =>
  ({ id, type: "note", x, y, width, height, rotation: 0, zIndex: 1, title: "", content: "", ...over }) as CanvasElement;
const image = (id: string, x: number, y: number, width: number, height: number, over: Record<string, unknown> = {}): CanvasElement =>
  ({ id, type: "image", x, y, width, height, rotation: 0, zIndex: 1, src: "a.png", originalWidth: 200, originalHeight: 100, ...over }) as CanvasElement;
const swatch = (id: string, x: number, y: number, size = 80, over: Record<string, unknown> = {}): CanvasElement =>
  ({ id, type: "swatch", x, y, width: size, height: size, rotation: 0, zIndex: 1, color: "#2c7a7b", ...over }) as CanvasElement;

/** Applies patches the way the board document does (undefined removes a key). */
function apply(elements: readonly CanvasElement[], patches: Patches): CanvasElement[] {
  return elements.map((el) => {
    const patch = patches.get(el.id);
    if (!patch) return el;
    const next: Record<string, unknown> = { ...el, ...patch };
    for (const [k, v] of Object.entries(patch)) if (v === undefined) delete next[k];
    return next as CanvasElement;
  });
}
const byId = (elements: readonly CanvasElement[], id: string) => elements.find((el) => el.id === id)!;
const box = (el: CanvasElement) => ({ x: el.x, y: el.y, width: el.width, height: el.height });

describe("columnRows", () => {
  it("groups by top edge within 2 and without horizontal overlap, each row sorted by x", () => {
    const col = column({ children: ["a", "b", "c", "d", "gone"] });
    const elements = [col, note("a", 200, 44), note("b", 16, 45), note("c", 16, 200), note("d", 60, 201)];
    const rows = columnRows(col, lookupOf(elements)).map((row) => row.map((el) => el.id));
    // d overlaps c by more than 1, so it starts its own row.
    expect(rows).toEqual([["b", "a"], ["c"], ["d"]]);
  });

  it("lets neighbours touch within the overlap tolerance", () => {
    const col = column({ children: ["a", "b"] });
    const elements = [col, note("a", 16, 44, 100), note("b", 115, 44, 100)];
    expect(columnRows(col, lookupOf(elements)).map((r) => r.length)).toEqual([2]);
  });
});

describe("findColumnInsertion", () => {
  const col = column({ children: ["a", "b", "c"] });
  const row = [note("a", 16, 44, 112, 100), note("b", 136, 44, 112, 100), note("c", 256, 44, 112, 100)];
  const one = [note("a", 16, 44, 368, 100)];

  it.each([
    ["upper quarter of the first row → new first row", one, 200, 60, { kind: "newRow", at: 0 }],
    ["middle of a single row, right of its centre → joins after", one, 300, 94, { kind: "join", row: 0, index: 1 }],
    ["middle of a single row, left of its centre → joins before", one, 50, 94, { kind: "join", row: 0, index: 0 }],
    ["middle of a row of three in 368 inner width → new row after ((368 − 24)/4 = 86 < 88)", row, 200, 94, { kind: "newRow", at: 1 }],
    ["below every row → new last row", one, 200, 400, { kind: "newRow", at: 1 }],
    ["lower quarter of the only row → new last row", one, 200, 140, { kind: "newRow", at: 1 }],
  ] as const)("%s", (_name, rows, x, y, expected) => {
    expect(findColumnInsertion(col, [rows], x, y)).toEqual(expected);
  });

  it("refuses to join a row of three in a 200-wide column with padding 16", () => {
    const narrow = column({ width: 200 });
    const cells = [note("a", 16, 44, 50, 100), note("b", 74, 44, 50, 100), note("c", 132, 44, 50, 100)];
    expect(findColumnInsertion(narrow, [cells], 100, 94)).toEqual({ kind: "newRow", at: 1 });
  });
});

describe("placeIntoColumn", () => {
  it("an uncropped 200×100 picture dropped on an empty column fills the inner width at its aspect", () => {
    const elements = [column(), image("img", 50, 50, 100, 100)];
    const after = apply(elements, placeIntoColumn(elements, ["img"], "col"));
    expect(box(byId(after, "img"))).toEqual({ x: 16, y: 44, width: 368, height: 184 });
    expect(byId(after, "img")).toMatchObject({ parentColumn: "col", zIndex: 6 });
    expect((byId(after, "col") as ColumnElement).children).toEqual(["img"]);
  });

  it("a cropped picture keeps the aspect of its crop", () => {
    const elements = [column(), image("img", 50, 50, 100, 100, { crop: { x: 0, y: 0, width: 0.5, height: 1 } })];
    expect(byId(apply(elements, placeIntoColumn(elements, ["img"], "col")), "img").height).toBeCloseTo(368);
  });

  it("a second element dropped in the middle of the row, right of the first, joins it", () => {
    const col = column({ children: ["img"] });
    const elements = [col, image("img", 16, 44, 368, 184, { parentColumn: "col" }), note("n", 250, 86, 100, 100)];
    const after = apply(elements, placeIntoColumn(elements, ["n"], "col"));
    expect([byId(after, "img").x, byId(after, "n").x]).toEqual([16, 204]);
    expect([byId(after, "img").width, byId(after, "n").width]).toEqual([180, 180]);
    expect((byId(after, "col") as ColumnElement).children).toEqual(["img", "n"]);
  });

  it("several dropped elements become rows at the end, lowest z-index first, all above the column", () => {
    const elements = [column(), note("hi", 500, 0, 100, 100, { zIndex: 9 }), note("lo", 600, 0, 100, 100, { zIndex: 2 }), note("mid", 700, 0, 100, 100, { zIndex: 4 })];
    const after = apply(elements, placeIntoColumn(elements, ["hi", "lo", "mid"], "col"));
    expect((byId(after, "col") as ColumnElement).children).toEqual(["lo", "mid", "hi"]);
    expect(["lo", "mid", "hi"].map((id) => [byId(after, id).y, byId(after, id).zIndex])).toEqual([[44, 6], [420, 6], [796, 6]]);
  });

  it("taking a child out closes the column up, keeps the column's height and leaves the element in place", () => {
    const col = column({ children: ["a", "b", "img"], height: 900 });
    const elements = [col, note("a", 16, 44, 368, 100), image("img", 16, 152, 368, 184, { parentColumn: "col" }), note("b", 16, 344, 368, 100)];
    const after = apply(elements, placeIntoColumn(elements, ["img"], null));
    expect(box(byId(after, "img"))).toEqual({ x: 16, y: 152, width: 368, height: 184 });
    expect(byId(after, "img")).not.toHaveProperty("parentColumn");
    expect(byId(after, "b").y).toBe(152);
    expect(byId(after, "col")).toMatchObject({ children: ["a", "b"], height: 900 });
  });

  it("re-dropping a child on the upper quarter of the first row reorders the column", () => {
    const col = column({ children: ["a", "b"] });
    const elements = [col, note("a", 16, 44, 368, 100), note("b", 16, 40, 368, 20)];
    // b was dragged up so that its centre (y 50) lies in a's upper quarter (44 to 69).
    const after = apply(elements, placeIntoColumn(elements, ["b"], "col"));
    expect((byId(after, "col") as ColumnElement).children).toEqual(["b", "a"]);
    expect([byId(after, "b").y, byId(after, "a").y]).toEqual([44, 72]);
  });

  it("moving a child between columns lays out both", () => {
    const from = column({ id: "from", children: ["a", "b"] });
    const to = column({ id: "to", x: 1000, zIndex: 1 });
    const elements = [from, to, note("a", 16, 44, 368, 100), note("b", 16, 152, 368, 100)];
    const after = apply(elements, placeIntoColumn(elements, ["a"], "to"));
    expect((byId(after, "from") as ColumnElement).children).toEqual(["b"]);
    expect(byId(after, "b").y).toBe(44);
    expect(byId(after, "a")).toMatchObject({ x: 1016, y: 44, zIndex: 2 });
  });

  it("grows the column to fit but never shrinks it", () => {
    const elements = [column({ height: 100 }), note("a", 500, 0, 368, 300)];
    expect(byId(apply(elements, placeIntoColumn(elements, ["a"], "col")), "col").height).toBe(44 + 300 + 16);
  });

  it("keeps missing ids after the laid-out ones", () => {
    const elements = [column({ children: ["gone", "a"] }), note("a", 16, 44, 368, 100), note("n", 16, 400, 100, 100)];
    expect((byId(apply(elements, placeIntoColumn(elements, ["n"], "col")), "col") as ColumnElement).children).toEqual(["a", "n", "gone"]);
  });

  it.each([
    ["a locked column", [column({ locked: true }), note("n", 0, 0)], ["n"], "col"],
    ["a target that is no column", [column(), note("n", 0, 0), note("m", 0, 0)], ["n"], "m"],
    ["a locked element", [column(), note("n", 0, 0, 100, 100, { locked: true })], ["n"], "col"],
    ["a column dropped into a column", [column(), column({ id: "other" })], ["other"], "col"],
    ["unknown ids", [column()], ["nobody"], "col"],
  ] as const)("changes nothing for %s", (_name, elements, ids, target) => {
    expect(placeIntoColumn(elements as readonly CanvasElement[], ids, target).size).toBe(0);
  });

  it("reserves room above titled images and swatches for their label", () => {
    const elements = [column(), swatch("s", 0, 0, 80, { title: "Teal" })];
    expect(byId(apply(elements, placeIntoColumn(elements, ["s"], "col")), "s").y).toBe(36 + 8 + 28);
  });

  it("uses the content height when the text needs more room than the aspect gives", () => {
    const elements = [column(), note("n", 0, 0, 100, 20)];
    const after = apply(elements, placeIntoColumn(elements, ["n"], "col", { contentHeight: () => 250 }));
    expect(byId(after, "n").height).toBe(250);
  });
});

describe("content measures", () => {
  it.each([
    ["an empty column", [] as CanvasElement[], [] as string[], 44, 16 + 44],
    ["a column whose children are all gone", [], ["gone"], 52, 16 + 44],
    ["a column with a child", [note("a", 16, 44, 368, 100)], ["a"], 152, 16 + 144],
  ])("%s", (_name, children, ids, bottom, minHeight) => {
    const col = column({ children: ids.length ? ids : children.map((c) => c.id) });
    const lookup = lookupOf([col, ...children]);
    expect(columnContentBottom(col, lookup)).toBe(bottom);
    expect(columnContentMinHeight(col, lookup)).toBe(minHeight);
  });

  it("realigns row tops after a title label appears", () => {
    const col = column({ children: ["s", "n"] });
    const elements = [col, swatch("s", 16, 44, 80, { title: "Now titled" }), note("n", 16, 132, 368, 100)];
    const patches = realignColumnRows(col, lookupOf(elements));
    expect(Object.fromEntries(patches)).toEqual({ s: { y: 72 }, n: { y: 160 } });
  });
});

describe("layoutColumn", () => {
  it("keeps a child's height when its width already matches the slot, and applies height overrides", () => {
    const col = column({ children: ["a", "b"] });
    const a = note("a", 16, 44, 368, 123), b = note("b", 16, 175, 368, 50);
    const patches = layoutColumn(col, [[a], [b]], { heightOverrides: new Map([["b", 77]]) });
    expect(patches.get("a")).toMatchObject({ height: 123 });
    expect(patches.get("b")).toMatchObject({ y: 44 + 123 + 8, height: 77 });
  });
});

describe("column resize", () => {
  it("cannot narrow a column holding a to-do below 88 + 2·padding unless it was narrower already", () => {
    const todo = { id: "t", type: "todo", x: 16, y: 44, width: 200, height: 48, rotation: 0, zIndex: 1, items: [] } as CanvasElement;
    const col = column({ children: ["t"] });
    expect(columnMinWidth(col, 400, [col, todo])).toBe(120);
    expect(columnMinWidth(col, 100, [col, todo])).toBe(100);
    expect(columnMinWidth(column(), 400, [column()])).toBe(20);
    expect(columnMinWidth(col, 400, [col, { ...todo, locked: true }])).toBe(20);
  });

  it("lays multi-element rows out again from their start sizes at the new width", () => {
    const col = column({ children: ["a", "b"] });
    const elements = [col, note("a", 16, 44, 180, 100), note("b", 204, 44, 180, 100)];
    const starts = childStartsOf(col, elements);
    const patches = resizeColumn(col, { handle: "e", startBounds: box(col) }, { x: 0, y: 0, width: 216, height: 600 }, starts, elements, () => 0);
    const after = apply(elements, patches);
    expect([byId(after, "a").width, byId(after, "b").x]).toEqual([88, 112]);
    expect(byId(after, "col").width).toBe(216);
  });

  it("fits single children to a narrower column, keeps image aspect, restacks, and skips locked children", () => {
    const col = column({ children: ["img", "lock", "n"], height: 1000 });
    const elements = [col, image("img", 16, 44, 368, 184), note("lock", 16, 236, 368, 50, { locked: true }), note("n", 16, 294, 368, 100)];
    const starts = childStartsOf(col, elements);
    const after = apply(elements, resizeColumn(col, { handle: "e", startBounds: box(col) }, { x: 0, y: 0, width: 216, height: 1000 }, starts, elements, () => 0));
    expect(box(byId(after, "img"))).toEqual({ x: 16, y: 44, width: 184, height: 92 });
    expect(box(byId(after, "lock"))).toEqual({ x: 16, y: 236, width: 368, height: 50 });
    expect(box(byId(after, "n"))).toEqual({ x: 16, y: 294 - 92, width: 184, height: 100 });
  });

  it("children never grow with a wider column but follow a moved top edge", () => {
    const col = column({ children: ["n"] });
    const elements = [col, note("n", 16, 44, 368, 100)];
    const starts = childStartsOf(col, elements);
    const after = apply(elements, resizeColumn(col, { handle: "nw", startBounds: box(col) }, { x: -100, y: -50, width: 500, height: 650 }, starts, elements, () => 0));
    expect(box(byId(after, "n"))).toEqual({ x: -84, y: -6, width: 368, height: 100 });
  });

  it("is never shorter than its content", () => {
    const col = column({ children: ["n"] });
    const elements = [col, note("n", 16, 44, 368, 300)];
    const after = apply(elements, resizeColumn(col, { handle: "s", startBounds: box(col) }, { x: 0, y: 0, width: 400, height: 50 }, childStartsOf(col, elements), elements, () => 0));
    expect(byId(after, "col").height).toBe(44 + 300 + 16);
  });
});

describe("resizing a child inside a column", () => {
  it("in a column with a multi-element row, changes only the height and lays the column out again", () => {
    const col = column({ children: ["a", "b", "c"] });
    const elements = [col, note("a", 16, 44, 180, 100), note("b", 204, 44, 180, 100), note("c", 16, 152, 368, 100)];
    const after = apply(elements, resizeColumnChild(col, byId(elements, "a"), { handle: "se", startBounds: box(byId(elements, "a")) }, { x: 16, y: 44, width: 300, height: 200 }, elements, () => 0));
    expect(box(byId(after, "a"))).toEqual({ x: 16, y: 44, width: 180, height: 200 });
    expect(byId(after, "c").y).toBe(44 + 200 + 8);
  });

  it("caps the width at the inner width, pushes later children and leaves locked ones", () => {
    const col = column({ children: ["a", "lock", "b"], height: 300 });
    const elements = [col, note("a", 16, 44, 368, 100), note("lock", 16, 152, 368, 50, { locked: true }), note("b", 16, 210, 368, 100)];
    const after = apply(elements, resizeColumnChild(col, byId(elements, "a"), { handle: "s", startBounds: box(byId(elements, "a")) }, { x: 16, y: 44, width: 368, height: 400 }, elements, () => 0));
    expect(box(byId(after, "a"))).toEqual({ x: 16, y: 44, width: 368, height: 400 });
    expect(byId(after, "lock").y).toBe(152);
    expect(byId(after, "b").y).toBe(152 + 50 + 8);
    expect(byId(after, "col").height).toBe(44 + 400 + 16);
  });

  it("a corner drag past the inner width keeps the aspect from the capped width", () => {
    const col = column({ children: ["s"] });
    const s = swatch("s", 16, 44, 100);
    const after = apply([col, s], resizeColumnChild(col, s, { handle: "se", startBounds: box(s) }, { x: 16, y: 44, width: 500, height: 500 }, [col, s], () => 0));
    expect(box(byId(after, "s"))).toEqual({ x: 16, y: 44, width: 368, height: 368 });
  });
});
