// Swatches: recolouring through the hex dialog or by picking a pixel of the
// canvas. Creating a swatch is the element creator's (createSwatch).
import { createElement, useEffect } from "react";
import type { BoardPageExtension, BoardPageOverlayProps } from "@/boards/page/extensions";
import { boardStore } from "@/boards/store/boardStore";
import { createColorPickTool } from "./colorPickTool";
import { HexColorEditor } from "./HexColorEditor";
import { setColorPickingTarget, swatchEditing } from "./swatchState";

let canvasOf: BoardPageOverlayProps["canvas"] = () => null;
const tools = [createColorPickTool(boardStore.document, () => canvasOf()?.getCanvasElement() ?? null)];

function SwatchOverlay({ canvas }: BoardPageOverlayProps) {
  canvasOf = canvas;
  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.key === "Escape" && swatchEditing.getState().colorPickingTarget) setColorPickingTarget(null);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => {
      window.removeEventListener("keydown", onKeyDown);
      setColorPickingTarget(null);
    };
  }, []);
  return createElement(HexColorEditor);
}

export const swatchesExtension: BoardPageExtension = { id: "swatches", useCanvasProps: () => ({ tools }), Overlay: SwatchOverlay };

export { openHexColorEditor, startColorPicking, setColorPickingTarget, setHexColorEditTarget, swatchEditing, readHexField } from "./swatchState";
export { pickCanvasColor } from "./pickCanvasColor";
export { updateSwatchColor } from "@/elements/edit";
