/**
 * The column gestures on the canvas: the plus button (opens the add menu),
 * the detach badge of images in a column, the drop target under a dragged
 * selection with the drop or detach at its release, and the resize rules of
 * columns and their children. The hover state lives in `columnHover`, which
 * the canvas overlays read each frame.
 */
import { createStore } from "zustand/vanilla";
import type { BoardDocument } from "@/elements/document";
import type { CanvasTool, PointerInput } from "@/canvas/interaction";
import { getResizeHandle, type ColumnResizeHook, type ResizeState } from "@/canvas/gestures/resize";
import { getContentMinHeight } from "@/canvas/text/textLayout";
import type { CanvasElement } from "@/elements/schema";
import {
  commitColumnChanges, detachElementsFromColumns, detachFromColumn, dropElementsOnColumn, dropTargetFor, isClickOnDetachHandle, isClickOnPlusButton,
  pointerColumnAt,
} from "./columnOps";
import { MAX_COLUMN_HEIGHT, findParentColumn } from "./layout";
import { childStartsOf, resizeColumn, resizeColumnChild, type ChildStarts } from "./resizeRules";

export interface ColumnHoverState {
  dropTargetColumnId: string | null;
  detachHoverId: string | null;
  pointerColumnId: string | null;
  hoveredPlusColumnId: string | null;
  /** The open add menu: its column and the client point it opens at. */
  addMenu: { columnId: string; clientX: number; clientY: number } | null;
}

export const columnHover = createStore<ColumnHoverState>(() => ({
  dropTargetColumnId: null, detachHoverId: null, pointerColumnId: null, hoveredPlusColumnId: null, addMenu: null,
}));

const set = (patch: Partial<ColumnHoverState>) => {
  const current = columnHover.getState();
  if (Object.entries(patch).some(([k, v]) => current[k as keyof ColumnHoverState] !== v)) columnHover.setState(patch);
};

export const clearColumnHover = () => set({ dropTargetColumnId: null });
export const openColumnAddMenu = (columnId: string, clientX: number, clientY: number) => set({ addMenu: { columnId, clientX, clientY } });
export const closeColumnAddMenu = () => set({ addMenu: null });

/** The unlocked column (the pointer column or a selected one) whose plus button is under the point. */
function plusButtonAt(doc: BoardDocument, pointerColumnId: string | null, x: number, y: number, zoom: number): CanvasElement | null {
  const { elements, selectedIds } = doc.getState();
  const candidates = elements.filter((el) => el.type === "column" && !el.locked && (el.id === pointerColumnId || selectedIds.includes(el.id)));
  for (let i = candidates.length - 1; i >= 0; i--) if (isClickOnPlusButton(candidates[i], x, y, zoom)) return candidates[i]!;
  return null;
}

/** The image in a column whose detach badge is under the point (a selected image's resize handle wins). */
function detachHandleAt(doc: BoardDocument, hit: CanvasElement | null, x: number, y: number, zoom: number): CanvasElement | null {
  if (hit?.type !== "image" || !hit.parentColumn || !isClickOnDetachHandle(hit, x, y, zoom)) return null;
  if (doc.getState().selectedIds.includes(hit.id) && !hit.locked && getResizeHandle(hit, x, y)) return null;
  return hit;
}

export function createColumnTool(doc: BoardDocument): CanvasTool {
  const isTouch = (input: PointerInput) => input.pointerType === "touch";
  const pointerColumn = (input: PointerInput, zoom: number): string | null => {
    if (isTouch(input)) return columnHover.getState().pointerColumnId;
    const column = pointerColumnAt(doc.getState().elements, input.world.x, input.world.y, zoom);
    const id = column?.id ?? null;
    set({ pointerColumnId: id });
    return id;
  };

  // The add menu opens when the press on a plus button ends: opened at the
  // press, it would lose the focus to the canvas the press then focuses.
  let pendingMenu: { columnId: string; clientX: number; clientY: number } | null = null;

  return {
    id: "columns",
    onPointerDown(input, api) {
      pendingMenu = null;
      if (input.button !== 0 || doc.getState().readOnly) return false;
      const { x, y } = input.world;
      const zoom = api.zoom();
      const plus = plusButtonAt(doc, pointerColumn(input, zoom), x, y, zoom);
      if (plus) {
        pendingMenu = { columnId: plus.id, clientX: input.clientX, clientY: input.clientY };
        return true;
      }
      const image = detachHandleAt(doc, api.hitTest(x, y), x, y, zoom);
      if (image) {
        detachFromColumn(doc, image.id);
        set({ detachHoverId: null });
        return true;
      }
      return false;
    },
    onPointerUp(_input, _api, cancelled) {
      const menu = pendingMenu;
      pendingMenu = null;
      if (menu && !cancelled) openColumnAddMenu(menu.columnId, menu.clientX, menu.clientY);
    },
    onHover(input, api) {
      if (doc.getState().readOnly) {
        set({ detachHoverId: null, pointerColumnId: null, hoveredPlusColumnId: null });
        return;
      }
      const { x, y } = input.world;
      const zoom = api.zoom();
      const columnId = pointerColumn(input, zoom);
      const image = detachHandleAt(doc, api.hitTest(x, y), x, y, zoom);
      set({ detachHoverId: image?.id ?? null, hoveredPlusColumnId: plusButtonAt(doc, columnId, x, y, zoom)?.id ?? null });
    },
    hoverCursor() {
      const { detachHoverId, hoveredPlusColumnId } = columnHover.getState();
      return detachHoverId || hoveredPlusColumnId ? "pointer" : null;
    },
    onDragMove(input) {
      const { elements, selectedIds } = doc.getState();
      set({ dropTargetColumnId: dropTargetFor(elements, selectedIds, input.world.x, input.world.y) });
    },
    onDragEnd(input, api, { moved, cancelled }) {
      const target = columnHover.getState().dropTargetColumnId;
      const { selectedIds } = doc.getState();
      if (!cancelled && target) dropElementsOnColumn(doc, selectedIds, target);
      else if (!cancelled && moved && selectedIds.length > 0) detachElementsFromColumns(doc, selectedIds);
      clearColumnHover();
      if (!isTouch(input)) pointerColumn(input, api.zoom());
    },
  };
}

/** The resize rules of columns and their children, for the canvas's resize gesture. */
export function createColumnResizeHook(): ColumnResizeHook {
  const starts = new WeakMap<ResizeState, ChildStarts>();
  return (state, proposed, doc) => {
    const { elements } = doc.getState();
    const el = elements.find((e) => e.id === state.elementId);
    if (!el) return false;
    if (el.type === "column") {
      let childStarts = starts.get(state);
      if (!childStarts) starts.set(state, (childStarts = childStartsOf(el, elements)));
      const box = { ...proposed };
      if (box.height > MAX_COLUMN_HEIGHT) {
        if (state.handle.includes("n")) box.y += box.height - MAX_COLUMN_HEIGHT;
        box.height = MAX_COLUMN_HEIGHT;
      }
      commitColumnChanges(doc, resizeColumn(el, state, box, childStarts, elements, getContentMinHeight));
      return true;
    }
    const column = state.parentColumnId ? elements.find((e) => e.id === state.parentColumnId) : findParentColumn(elements, el.id);
    if (column?.type !== "column") return false;
    commitColumnChanges(doc, resizeColumnChild(column, el, state, proposed, elements, getContentMinHeight));
    return true;
  };
}
