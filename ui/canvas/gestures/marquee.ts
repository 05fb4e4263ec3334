/**
 * Selecting by dragging a rectangle. At the end every element whose stored
 * (unrotated) rectangle touches or overlaps the rectangle is selected, locked
 * ones included; additive keeps the old selection.
 */
import type { BoardDocument } from "@/elements/document";
import { rectsMeet, type Rect } from "../geometry/bounds";

export interface DragSelectGesture {
  startDragSelect(x: number, y: number): void;
  updateDragSelect(x: number, y: number): void;
  endDragSelect(additive: boolean): void;
  cancelDragSelect(): void;
  isDragSelecting(): boolean;
  getSelectionRect(): Rect | null;
}

export function createDragSelectGesture(doc: BoardDocument): DragSelectGesture {
  let state: { x0: number; y0: number; x1: number; y1: number } | null = null;
  const rect = (): Rect | null =>
    state && {
      x: Math.min(state.x0, state.x1),
      y: Math.min(state.y0, state.y1),
      width: Math.abs(state.x1 - state.x0),
      height: Math.abs(state.y1 - state.y0),
    };
  return {
    startDragSelect(x, y) {
      state = { x0: x, y0: y, x1: x, y1: y };
    },
    updateDragSelect(x, y) {
      if (state) state = { ...state, x1: x, y1: y };
    },
    endDragSelect(additive) {
      const r = rect();
      state = null;
      if (!r) return;
      const { elements, selectedIds } = doc.getState();
      const hit = elements.filter((el) => rectsMeet(el, r)).map((el) => el.id);
      doc.selectElements(additive ? [...selectedIds, ...hit] : hit);
    },
    cancelDragSelect() {
      state = null;
    },
    isDragSelecting: () => state !== null,
    getSelectionRect: rect,
  };
}
