import { describe, expect, it } from "vitest";
import { createMemoryBoardDocument } from "@/elements/document";
import { CanvasInteraction, createInteractionHooks, type PointerInput } from "./interaction";

const sw = (id: string, x: number, y: number, extra: Record<string, unknown> = {}) =>
  ({ id, type: "swatch", x, y, width: 100, height: 100, rotation: 0, zIndex: 1, color: "#000", ...extra });

function setup(elements: unknown[], readOnly = false) {
  const doc = createMemoryBoardDocument({ elements, readOnly });
  const noop = () => {};
  const interaction = new CanvasInteraction(doc, createInteractionHooks(doc, () => 1), () => 1, {
    onPanStart: noop, onPanMove: noop, onPanEnd: noop, isSpaceHeld: () => false, requestRender: noop, onActivity: noop,
  });
  const input = (x: number, y: number, extra: Partial<PointerInput> = {}): PointerInput =>
    ({ world: { x, y }, clientX: x, clientY: y, button: 0, shiftKey: false, altKey: false, pointerType: "mouse", ...extra });
  const press = (from: [number, number], to: [number, number], extra: Partial<PointerInput> = {}) => {
    interaction.pointerDown(input(...from, extra));
    interaction.pointerMove(input(...to, extra));
    interaction.pointerUp(input(...to, extra), false);
  };
  const el = (id: string) => doc.getState().elements.find((e) => e.id === id)!;
  return { doc, press, el, interaction, input };
}

describe("pointer gestures", () => {
  it("shift-clicking a selected element without moving deselects it; moving 4 px drags instead", () => {
    const { doc, press, el } = setup([sw("a", 0, 0), sw("b", 200, 0)]);
    doc.selectElements(["a", "b"]);
    press([50, 50], [51, 51], { shiftKey: true });
    expect(doc.getState().selectedIds).toEqual(["b"]);
    doc.selectElements(["a", "b"]);
    press([50, 50], [54, 50], { shiftKey: true });
    expect(doc.getState().selectedIds).toEqual(["a", "b"]);
    expect([el("a").x, el("b").x]).toEqual([4, 204]);
  });

  it("shift-dragging an unselected element adds it and drags all", () => {
    const { doc, press, el } = setup([sw("a", 0, 0), sw("b", 200, 0)]);
    doc.selectElements(["a"]);
    press([250, 50], [260, 50], { shiftKey: true });
    expect(doc.getState().selectedIds).toEqual(["a", "b"]);
    expect([el("a").x, el("b").x]).toEqual([10, 210]);
  });

  it("resizes from the handle zone just outside a selected element even over another element", () => {
    const { doc, press, el } = setup([sw("a", 0, 0, { zIndex: 2 }), sw("under", 90, 90, { zIndex: 1 })]);
    doc.selectElements(["a"]);
    press([104, 104], [124, 104]);
    expect([el("a").width, el("a").height, el("under").x]).toEqual([120, 120, 90]);
  });

  it("selects but never moves on a read-only board; locked elements select but stay", () => {
    const ro = setup([sw("a", 0, 0)], true);
    ro.press([50, 50], [80, 80]);
    expect([ro.doc.getState().selectedIds, ro.el("a").x]).toEqual([["a"], 0]);
    const locked = setup([sw("l", 0, 0, { locked: true })]);
    locked.press([50, 50], [80, 80]);
    expect([locked.doc.getState().selectedIds, locked.el("l").x]).toEqual([["l"], 0]);
  });

  it("toggles a to-do item by its check box without moving the to-do", () => {
    const { press, el } = setup([{ id: "t", type: "todo", x: 0, y: 0, width: 200, height: 100, rotation: 0, zIndex: 1, items: [{ id: "i", text: "x", completed: false }] }]);
    press([20, 20], [20, 20]);
    expect((el("t") as { items: { completed: boolean }[] }).items[0]!.completed).toBe(true);
  });

  it("drops a cancelled marquee instead of selecting", () => {
    const { doc, interaction, input } = setup([sw("a", 0, 0)]);
    interaction.pointerDown(input(-50, -50));
    interaction.pointerMove(input(50, 50));
    interaction.pointerUp(input(50, 50), true);
    expect(doc.getState().selectedIds).toEqual([]);
  });

  it("in basic mode only selects", () => {
    const { doc, press, el, interaction } = setup([sw("a", 0, 0)]);
    interaction.basic = true;
    press([50, 50], [90, 90]);
    expect([doc.getState().selectedIds, el("a").x]).toEqual([["a"], 0]);
  });
});
