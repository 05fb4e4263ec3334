/**
 * While a swatch waits for a colour, the next primary press anywhere on an
 * editable canvas is the pick: it reads the pixel under the pointer (black
 * when the canvas may not be read) and does nothing else. The cursor is a
 * crosshair meanwhile.
 */
import type { BoardDocument } from "@/elements/document";
import type { CanvasTool } from "@/canvas/interaction";
import { pickCanvasColor } from "./pickCanvasColor";
import { completeColorPick, swatchEditing } from "./swatchState";

export function createColorPickTool(doc: BoardDocument, canvas: () => HTMLCanvasElement | null): CanvasTool {
  const picking = () => swatchEditing.getState().colorPickingTarget !== null && !doc.getState().readOnly;
  return {
    id: "color-pick",
    onPointerDown(input) {
      if (input.button !== 0 || !picking()) return false;
      const element = canvas();
      const color = element ? pickCanvasColor(element, input.clientX, input.clientY) : null;
      completeColorPick(doc, color ?? "#000000");
      return true;
    },
    hoverCursor: () => (picking() ? "crosshair" : null),
  };
}
