import { afterEach, describe, expect, it } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { createMemoryBoardDocument } from "@/elements/document";
import type { PointerInput } from "@/canvas/interaction";
import { boardStore } from "@/boards/store/boardStore";
import { updateSwatchColor } from "@/elements/edit";
import { createColorPickTool } from "./colorPickTool";
import { HEX_ERROR_TEXT, HexColorEditor } from "./HexColorEditor";
import { pickCanvasColor } from "./pickCanvasColor";
import { openHexColorEditor, readHexField, saveHexColor, startColorPicking, swatchEditing } from "./swatchState";

const swatch = (id: string, color = "#2c7a7b") => ({ id, type: "swatch", x: 0, y: 0, width: 80, height: 80, rotation: 0, zIndex: 1, color });
const colorOf = (doc: { getState(): { elements: readonly { id: string }[] } }, id: string) =>
  (doc.getState().elements.find((e) => e.id === id) as unknown as { color: string }).color;

/** A stand-in canvas: 200×100 bitmap shown in a 100×50 box at (10, 20); `read` answers the pixel at bitmap (x, y). */
function fakeCanvas(read: (x: number, y: number) => number[]): HTMLCanvasElement {
  return {
    width: 200, height: 100,
    getBoundingClientRect: () => ({ left: 10, top: 20, width: 100, height: 50 }),
    getContext: () => ({ getImageData: (x: number, y: number) => ({ data: read(x, y) }) }),
  } as unknown as HTMLCanvasElement;
}

afterEach(() => {
  swatchEditing.setState({ colorPickingTarget: null, hexColorEditTarget: null });
  boardStore.reset();
});

describe("swatch colour", () => {
  it("keeps the colour for anything that is not a hex colour, and refuses unknown swatches", () => {
    const doc = createMemoryBoardDocument({ elements: [swatch("s")] });
    updateSwatchColor(doc, "s", "red");
    expect(colorOf(doc, "s")).toBe("#2c7a7b");
    updateSwatchColor(doc, "s", "#ABC");
    expect(colorOf(doc, "s")).toBe("#ABC");
    expect(() => updateSwatchColor(doc, "nope", "#fff")).toThrow("Swatch with id nope not found");
  });

  it.each([
    ["f00", "#f00", true],
    ["  #A1B2C3 ", "#A1B2C3", true],
    ["#ff00", "#ff00", false],
    ["abcd", "#abcd", false],
    ["12345678", "#12345678", true],
    ["", "", false],
  ])("the dialog reads %j as %j (valid: %s)", (text, value, valid) => {
    expect(readHexField(text)).toEqual({ value, valid });
  });

  it("saving stores the normal form and closes the dialog; an invalid value saves nothing", () => {
    const doc = createMemoryBoardDocument({ elements: [swatch("s")] });
    openHexColorEditor("s", "#2c7a7b");
    expect(saveHexColor(doc, "#ff00")).toBe(false);
    expect(swatchEditing.getState().hexColorEditTarget).not.toBeNull();
    expect(saveHexColor(doc, "F00")).toBe(true);
    expect(colorOf(doc, "s")).toBe("#ff0000");
    expect(swatchEditing.getState().hexColorEditTarget).toBeNull();
  });
});

describe("hex dialog", () => {
  it("shows the error and disables Save while the value is invalid, then saves a valid one", () => {
    boardStore.actions.setElements([swatch("s")]);
    openHexColorEditor("s", "#2c7a7b");
    render(<HexColorEditor />);
    const field = screen.getByLabelText("Hex color value");
    fireEvent.change(field, { target: { value: "#ff00" } });
    expect(screen.getByText(HEX_ERROR_TEXT)).toBeTruthy();
    expect((screen.getByRole("button", { name: "Save" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(field, { target: { value: "f00" } });
    expect((field as HTMLInputElement).value).toBe("#f00");
    expect(screen.queryByText(HEX_ERROR_TEXT)).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(colorOf(boardStore.document, "s")).toBe("#ff0000");
  });

  it("Cancel changes nothing", () => {
    boardStore.actions.setElements([swatch("s")]);
    openHexColorEditor("s", "#2c7a7b");
    render(<HexColorEditor />);
    fireEvent.change(screen.getByLabelText("Hex color value"), { target: { value: "#000" } });
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(colorOf(boardStore.document, "s")).toBe("#2c7a7b");
    expect(swatchEditing.getState().hexColorEditTarget).toBeNull();
  });
});

describe("picking a colour from the canvas", () => {
  const press = (clientX: number, clientY: number, button = 0): PointerInput =>
    ({ world: { x: 0, y: 0 }, clientX, clientY, button, shiftKey: false, altKey: false, pointerType: "mouse" });

  it("reads the pixel in the bitmap's own grid", () => {
    const seen: number[][] = [];
    const canvas = fakeCanvas((x, y) => (seen.push([x, y]), [255, 16, 1, 255]));
    expect(pickCanvasColor(canvas, 60, 45)).toBe("#ff1001");
    expect(seen).toEqual([[100, 50]]);
  });

  it("answers null for a tainted canvas and black for a short read", () => {
    const tainted = fakeCanvas(() => {
      throw new DOMException("tainted", "SecurityError");
    });
    expect(pickCanvasColor(tainted, 10, 20)).toBeNull();
    expect(pickCanvasColor(fakeCanvas(() => [1]), 10, 20)).toBe("#000000");
  });

  it("the next primary press takes the colour for the waiting swatch, ends picking and clears the selection", () => {
    const doc = createMemoryBoardDocument({ elements: [swatch("s")] });
    doc.selectElements(["s"]);
    const tool = createColorPickTool(doc, () => fakeCanvas(() => [0, 128, 255, 255]));
    expect(tool.onPointerDown(press(20, 30), null as never)).toBe(false);
    startColorPicking("s");
    expect(tool.hoverCursor?.(press(0, 0), null as never)).toBe("crosshair");
    expect(tool.onPointerDown(press(20, 30, 2), null as never)).toBe(false);
    expect(tool.onPointerDown(press(20, 30), null as never)).toBe(true);
    expect(colorOf(doc, "s")).toBe("#0080ff");
    expect(swatchEditing.getState().colorPickingTarget).toBeNull();
    expect(doc.getState().selectedIds).toEqual([]);
  });

  it("a tainted canvas gives black; a read-only board is not picked on", () => {
    const doc = createMemoryBoardDocument({ elements: [swatch("s")] });
    const tainted = () => fakeCanvas(() => {
      throw new DOMException("tainted", "SecurityError");
    });
    startColorPicking("s");
    createColorPickTool(doc, tainted).onPointerDown(press(20, 30), null as never);
    expect(colorOf(doc, "s")).toBe("#000000");
    const readOnly = createMemoryBoardDocument({ elements: [swatch("s")], readOnly: true });
    startColorPicking("s");
    expect(createColorPickTool(readOnly, tainted).onPointerDown(press(20, 30), null as never)).toBe(false);
  });
});
