import { beforeEach, describe, expect, it, vi } from "vitest";

const warnings = vi.hoisted(() => [] as [string, string | undefined][]);
vi.mock("@/app/notifications/notifications", () => ({
  notifications: { warning: (title: string, text?: string) => warnings.push([title, text]) },
}));

import { createMemoryBoardDocument } from "@/elements/document";
import { CanvasInteraction, createInteractionHooks, type PointerInput } from "@/canvas/interaction";
import type { ColumnElement } from "@/elements/schema";
import { addLinkToColumn, addNoteToColumn, addTodoToColumn, COLUMN_FULL_TITLE, VIEW_ONLY_TITLE } from "./columnOps";
import { columnHover, createColumnResizeHook, createColumnTool } from "./columnTool";
import { columnMinWidth } from "./resizeRules";

const col = (over: Record<string, unknown> = {}) =>
  ({ id: "col", type: "column", x: 0, y: 0, width: 400, height: 600, rotation: 0, zIndex: 5, title: "C", children: [], padding: 16, titleFontSize: 18, ...over });
const note = (id: string, x: number, y: number, over: Record<string, unknown> = {}) =>
  ({ id, type: "note", x, y, width: 100, height: 100, rotation: 0, zIndex: 1, title: "", content: "", ...over });
const image = (id: string, x: number, y: number, over: Record<string, unknown> = {}) =>
  ({ id, type: "image", x, y, width: 368, height: 184, rotation: 0, zIndex: 1, src: "a.png", originalWidth: 200, originalHeight: 100, ...over });

function setup(elements: unknown[], readOnly = false) {
  const doc = createMemoryBoardDocument({ elements, readOnly });
  const noop = () => {};
  const hooks = createInteractionHooks(doc, () => 1, { columnMinWidth, columnResize: createColumnResizeHook() });
  const interaction = new CanvasInteraction(doc, hooks, () => 1, {
    onPanStart: noop, onPanMove: noop, onPanEnd: noop, isSpaceHeld: () => false, requestRender: noop, onActivity: noop,
  });
  interaction.registerTool(createColumnTool(doc));
  const input = (x: number, y: number): PointerInput =>
    ({ world: { x, y }, clientX: x + 1000, clientY: y + 2000, button: 0, shiftKey: false, altKey: false, pointerType: "mouse" });
  const drag = (from: [number, number], ...path: [number, number][]) => {
    interaction.pointerDown(input(...from));
    for (const p of path) interaction.pointerMove(input(...p));
    interaction.pointerUp(input(...(path[path.length - 1] ?? from)), false);
  };
  const el = (id: string) => doc.getState().elements.find((e) => e.id === id)!;
  const column = () => el("col") as ColumnElement;
  return { doc, drag, el, column, interaction, input };
}

beforeEach(() => {
  warnings.length = 0;
  columnHover.setState({ dropTargetColumnId: null, detachHoverId: null, pointerColumnId: null, hoveredPlusColumnId: null, addMenu: null });
  vi.setSystemTime(Date.now() + 60_000);
});

describe("dragging into and out of columns", () => {
  it("a note dragged onto a column becomes its child; dragged out onto empty canvas it leaves and stays there", () => {
    const { drag, el, column } = setup([col(), note("n", 600, 100)]);
    drag([650, 150], [400, 150], [200, 150]);
    expect(column().children).toEqual(["n"]);
    expect(el("n")).toMatchObject({ x: 16, y: 44, width: 368, zIndex: 6 });
    drag([200, 94], [800, 94], [900, 400]);
    expect(column().children).toEqual([]);
    expect(el("n")).toMatchObject({ x: 716, y: 350 });
  });

  it("shows the column under a dragged element as the drop target and clears it at release", () => {
    const { interaction, input } = setup([col(), note("n", 600, 100)]);
    interaction.pointerDown(input(650, 150));
    interaction.pointerMove(input(200, 150));
    expect(columnHover.getState().dropTargetColumnId).toBe("col");
    interaction.pointerMove(input(700, 150));
    expect(columnHover.getState().dropTargetColumnId).toBeNull();
    interaction.pointerUp(input(700, 150), false);
    expect(columnHover.getState().dropTargetColumnId).toBeNull();
  });

  it("a cancelled drag neither drops nor detaches", () => {
    const { interaction, input, column } = setup([col(), note("n", 600, 100)]);
    interaction.pointerDown(input(650, 150));
    interaction.pointerMove(input(200, 150));
    interaction.pointerUp(input(200, 150), true);
    expect(column().children).toEqual([]);
  });

  it("dragging a column with its child selected moves both and keeps the child in", () => {
    const { doc, drag, el, column } = setup([col({ children: ["n"] }), note("n", 16, 44, { width: 368 })]);
    doc.selectElements(["col", "n"]);
    drag([200, 300], [300, 300]);
    expect(column()).toMatchObject({ x: 100, children: ["n"] });
    expect(el("n").x).toBe(116);
  });

  it("a locked column takes no drop", () => {
    const { drag, column } = setup([col({ locked: true }), note("n", 600, 100)]);
    drag([650, 150], [200, 150]);
    expect(column().children).toEqual([]);
  });

  it("refuses a drop that would make the column taller than the core accepts, with a warning", () => {
    const { drag, column, el } = setup([col({ children: ["big"], height: 9_900 }), note("big", 16, 44, { width: 368, height: 9_800 }), note("n", 600, 100)]);
    drag([650, 150], [200, 9_900]);
    expect(column().children).toEqual(["big"]);
    expect(column().height).toBe(9_900);
    expect(el("n").x).toBe(150);
    expect(warnings.map(([title]) => title)).toEqual([COLUMN_FULL_TITLE]);
  });
});

describe("column badges and buttons", () => {
  it("a press on the plus button of a selected column opens the add menu at the pointer", () => {
    const { doc, interaction, input } = setup([col()]);
    doc.selectElements(["col"]);
    interaction.pointerDown(input(200, 572));
    interaction.pointerUp(input(200, 572), false);
    expect(columnHover.getState().addMenu).toEqual({ columnId: "col", clientX: 1200, clientY: 2572 });
    expect(doc.getState().selectedIds).toEqual(["col"]);
  });

  it("on a read-only board the plus button does nothing", () => {
    const { doc, interaction, input } = setup([col()], true);
    doc.selectElements(["col"]);
    interaction.pointerDown(input(200, 572));
    interaction.pointerUp(input(200, 572), false);
    expect(columnHover.getState().addMenu).toBeNull();
  });

  it("a press on an image's detach badge takes it out of its column", () => {
    const { interaction, input, column, el } = setup([col({ children: ["img"] }), image("img", 16, 44, { parentColumn: "col", zIndex: 6 })]);
    interaction.pointerMove(input(372, 56));
    expect(columnHover.getState().detachHoverId).toBe("img");
    interaction.pointerDown(input(372, 56));
    expect(column().children).toEqual([]);
    expect(el("img")).not.toHaveProperty("parentColumn");
  });

  it("resizing a column through its handle fits its children to the new width", () => {
    const { doc, drag, el, column } = setup([col({ children: ["n"] }), note("n", 16, 44, { width: 368 })]);
    doc.selectElements(["col"]);
    drag([400, 300], [250, 300]);
    expect(column().width).toBe(250);
    expect(el("n").width).toBe(218);
  });
});

describe("the height cap while resizing", () => {
  it("a column's bottom edge stops at the tallest height the core accepts", () => {
    const { doc, drag, column } = setup([col({ height: 9_990 })]);
    doc.selectElements(["col"]);
    drag([200, 9_990], [200, 10_500]);
    expect(column().height).toBe(10_000);
  });

  it("a child cannot grow its column past the cap", () => {
    const { doc, drag, el, column } = setup([col({ children: ["n"], height: 9_990 }), note("n", 16, 44, { width: 368, height: 9_900, zIndex: 6 })]);
    doc.selectElements(["n"]);
    drag([200, 9_944], [200, 10_100]);
    expect(el("n").height).toBe(9_900);
    expect(column().height).toBe(9_990);
    expect(warnings.map(([title]) => title)).toEqual([COLUMN_FULL_TITLE]);
  });
});

describe("adding to a column", () => {
  it.each([
    ["note", addNoteToColumn, 100],
    ["todo", addTodoToColumn, 48],
    ["link", addLinkToColumn, 100],
  ] as const)("a new %s goes below the header, as wide as the inner width, as the last child", (type, add, height) => {
    const { doc, column } = setup([col()]);
    const added = add(doc, "col")!;
    expect(added).toMatchObject({ type, x: 16, y: 44, width: 368, height });
    expect(column().children).toEqual([added.id]);
    if (type !== "link") expect(added).toMatchObject({ colorSlotIndex: 0 });
  });

  it("the next one goes 8 below the last child and the column grows to hold it", () => {
    const { doc, column } = setup([col({ height: 100 })]);
    addNoteToColumn(doc, "col");
    const second = addNoteToColumn(doc, "col")!;
    expect(second.y).toBe(152);
    expect(column().height).toBe(152 + 100 + 16);
  });

  it("a view-only board adds nothing and warns", () => {
    const { doc } = setup([col()], true);
    expect(addNoteToColumn(doc, "col")).toBeNull();
    expect(doc.getState().elements).toHaveLength(1);
    expect(warnings[0]?.[0]).toBe(VIEW_ONLY_TITLE);
  });

  it("a full column adds nothing and warns", () => {
    const { doc } = setup([col({ children: ["big"], height: 9_950 }), note("big", 16, 44, { width: 368, height: 9_900 })]);
    expect(addTodoToColumn(doc, "col")).toBeNull();
    expect(doc.getState().elements).toHaveLength(2);
    expect(warnings[0]?.[0]).toBe(COLUMN_FULL_TITLE);
  });

  it("a locked or missing column adds nothing", () => {
    const { doc } = setup([col({ locked: true })]);
    expect(addNoteToColumn(doc, "col")).toBeNull();
    expect(addNoteToColumn(doc, "nope")).toBeNull();
    expect(doc.getState().elements).toHaveLength(1);
  });
});
