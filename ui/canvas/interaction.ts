/**
 * Turns pointer input (already mapped to world coordinates) into selection,
 * moving, resizing, rotating, marquee selection, to-do check boxes and pan
 * requests. Gestures are tried in a fixed order on press; one runs at a time.
 *
 * Extension point: `tools` is a registry of further gestures (connector
 * drawing and editing, column plus buttons and detach badges, colour picking,
 * to-do item dragging). Each tool is asked first, in registration order, on
 * press; the first that claims the press receives the moves and the release
 * of that gesture. A tool may also report a hover cursor.
 */
import type { CanvasElement } from "@/elements/schema";
import type { BoardDocument } from "@/elements/document";
import { getElementAtPosition } from "./geometry/hitTest";
import { toLocal } from "./geometry/bounds";
import { sceneIndexFor } from "./geometry/sceneIndex";
import { createDragGesture, type DragGesture } from "./gestures/drag";
import { createDragSelectGesture, type DragSelectGesture } from "./gestures/marquee";
import { createResizeGesture, getResizeCursor, type ResizeGesture, type ResizeHandle, type ResizeOptions } from "./gestures/resize";
import { createRotateGesture, type RotateGesture } from "./gestures/rotate";
import { getContentMinHeight, getTodoItemRows, todoCheckboxIndexAt } from "./text/textLayout";
import { toggleTodoItem } from "@/elements/todo";
import type { ClickToEdit } from "./pointerHelpers";

export interface PointerInput {
  world: { x: number; y: number };
  clientX: number;
  clientY: number;
  button: number;
  shiftKey: boolean;
  altKey: boolean;
  pointerType: string;
}

export interface CanvasTool {
  id: string;
  /** Answer true to claim the press; the tool then receives move and up. */
  onPointerDown(input: PointerInput, api: InteractionApi): boolean;
  onPointerMove?(input: PointerInput, api: InteractionApi): void;
  onPointerUp?(input: PointerInput, api: InteractionApi, cancelled: boolean): void;
  hoverCursor?(input: PointerInput, api: InteractionApi): string | null;
  /** Pointer moves while no gesture runs (previews that follow the pointer). */
  onHover?(input: PointerInput, api: InteractionApi): void;
  /** After each move of an element drag (drop targets under the dragged selection). */
  onDragMove?(input: PointerInput, api: InteractionApi): void;
  /** Before an element drag ends: whether the pointer moved and whether the gesture was cancelled. */
  onDragEnd?(input: PointerInput, api: InteractionApi, info: { moved: boolean; cancelled: boolean }): void;
}

export interface InteractionApi {
  doc: BoardDocument;
  zoom(): number;
  hitTest(x: number, y: number): CanvasElement | null;
  requestRender(): void;
}

export interface InteractionHooks {
  drag: DragGesture;
  resize: ResizeGesture;
  rotate: RotateGesture;
  dragSelect: DragSelectGesture;
}

export function createInteractionHooks(doc: BoardDocument, getZoom: () => number, options: ResizeOptions = {}): InteractionHooks {
  return {
    drag: createDragGesture(doc),
    resize: createResizeGesture(doc, { getContentMinHeight, ...options }),
    rotate: createRotateGesture(doc, { getZoom, isCoarsePointer: options.isCoarsePointer }),
    dragSelect: createDragSelectGesture(doc),
  };
}

export interface InteractionCallbacks {
  /** Arms the delayed editor for the only selected element; cancelled by any movement. */
  clickToEdit?: ClickToEdit;
  onPanStart(): void;
  onPanMove(clientX: number, clientY: number): void;
  onPanEnd(): void;
  isSpaceHeld(): boolean;
  requestRender(): void;
  onActivity(): void;
}

const HANDLE_REACH_PX = 24;

export class CanvasInteraction {
  readonly tools: CanvasTool[] = [];
  private panning = false;
  private activeTool: CanvasTool | null = null;
  private shiftClick: { clientX: number; clientY: number; deselectId: string | null } | null = null;
  private moved = false;
  cursor = "default";
  /** Basic mode (no interaction hooks): presses only pan and select. */
  basic = false;

  constructor(
    private readonly doc: BoardDocument,
    readonly hooks: InteractionHooks,
    private readonly zoom: () => number,
    private readonly callbacks: InteractionCallbacks,
  ) {}

  registerTool(tool: CanvasTool): () => void {
    this.tools.push(tool);
    return () => {
      const i = this.tools.indexOf(tool);
      if (i >= 0) this.tools.splice(i, 1);
    };
  }

  private api(): InteractionApi {
    return {
      doc: this.doc,
      zoom: this.zoom,
      hitTest: (x, y) => getElementAtPosition(x, y, this.doc.getState().elements, this.zoom()),
      requestRender: this.callbacks.requestRender,
    };
  }

  get isPanning(): boolean {
    return this.panning;
  }

  isGestureActive(): boolean {
    const h = this.hooks;
    return this.panning || h.drag.isDragging() || h.resize.isResizing() || h.rotate.isRotating() || h.dragSelect.isDragSelecting();
  }

  /** The resize handle of a selected element near p, searching in hit order. */
  private findHandle(p: { x: number; y: number }, hit: CanvasElement | null): { el: CanvasElement; handle: ResizeHandle } | null {
    const { elements, selectedIds, readOnly } = this.doc.getState();
    if (readOnly || selectedIds.length === 0) return null;
    const selected = new Set(selectedIds);
    const reach = HANDLE_REACH_PX / this.zoom();
    const order = [...sceneIndexFor(elements).drawOrder].reverse();
    for (const el of order) {
      if (!selected.has(el.id) || el.locked || el.type === "connector") continue;
      const q = toLocal(p, el, el.rotation);
      const dx = Math.max(el.x - q.x, 0, q.x - (el.x + el.width));
      const dy = Math.max(el.y - q.y, 0, q.y - (el.y + el.height));
      const handle = Math.hypot(dx, dy) <= reach ? this.hooks.resize.getResizeHandle(el, p.x, p.y) : null;
      if (handle) return { el, handle };
      if (el === hit) break;
    }
    return null;
  }

  pointerDown(input: PointerInput): void {
    this.shiftClick = null;
    this.callbacks.clickToEdit?.cancelClickToEdit();
    const p = input.world;
    const state = this.doc.getState();
    const { readOnly } = state;
    if (input.button === 1 || (input.button === 0 && ((input.shiftKey && input.altKey) || this.callbacks.isSpaceHeld()))) {
      this.panning = true;
      this.callbacks.onPanStart();
      return;
    }
    if (input.button !== 0) return;
    if (this.basic) {
      const hit = getElementAtPosition(p.x, p.y, state.elements, this.zoom());
      if (!hit) {
        if (!input.shiftKey) this.doc.deselectAll();
      } else if (input.shiftKey) this.doc.toggleSelection(hit.id);
      else if (!state.selectedIds.includes(hit.id)) this.doc.selectElements([hit.id]);
      return;
    }
    for (const tool of this.tools) {
      if (tool.onPointerDown(input, this.api())) {
        this.activeTool = tool;
        return;
      }
    }
    const selected = state.elements.filter((el) => state.selectedIds.includes(el.id));
    if (!readOnly && selected.length === 1 && selected[0]!.type === "image" && this.hooks.rotate.getRotationHandle(selected[0]!, p.x, p.y)) {
      this.hooks.rotate.startRotate(selected[0]!, p.x, p.y);
      return;
    }
    const hit = getElementAtPosition(p.x, p.y, state.elements, this.zoom());
    const handle = this.findHandle(p, hit);
    if (handle) {
      this.hooks.resize.startResize(handle.el.id, p.x, p.y, handle.handle);
      return;
    }
    if (!hit) {
      if (!input.shiftKey) this.doc.deselectAll();
      this.hooks.dragSelect.startDragSelect(p.x, p.y);
      return;
    }
    if (hit.type === "todo" && !hit.locked && !readOnly) {
      const index = todoCheckboxIndexAt(hit, getTodoItemRows(hit), p.x, p.y);
      if (index >= 0) {
        toggleTodoItem(this.doc, hit.id, hit.items[index]!.id);
        return;
      }
    }
    const wasSelected = state.selectedIds.includes(hit.id);
    const movable = !readOnly && hit.type !== "connector";
    if (input.shiftKey) {
      if (!(wasSelected && movable)) this.doc.toggleSelection(hit.id);
      if (movable) {
        this.shiftClick = { clientX: input.clientX, clientY: input.clientY, deselectId: wasSelected ? hit.id : null };
        const ids = wasSelected ? state.selectedIds : [...state.selectedIds, hit.id];
        this.hooks.drag.startDrag(p.x, p.y, hit.id, ids);
      }
      return;
    }
    if (!wasSelected) this.doc.selectElements([hit.id]);
    else if (!readOnly && state.selectedIds.length === 1) this.callbacks.clickToEdit?.handlePointerDownForEdit(hit.id);
    if (movable) this.hooks.drag.startDrag(p.x, p.y, hit.id, wasSelected ? state.selectedIds : [hit.id]);
  }

  pointerMove(input: PointerInput): void {
    const p = input.world;
    const h = this.hooks;
    let suppressDrag = false;
    if (this.shiftClick) {
      const dx = input.clientX - this.shiftClick.clientX, dy = input.clientY - this.shiftClick.clientY;
      if (dx * dx + dy * dy >= 16) this.shiftClick = null;
      else suppressDrag = true;
    }
    if (this.panning) {
      if (!this.callbacks.isSpaceHeld() && input.button === -2) {
        this.panning = false;
        this.callbacks.onPanEnd();
        return;
      }
      this.callbacks.onPanMove(input.clientX, input.clientY);
      return;
    }
    if (this.activeTool) {
      this.activeTool.onPointerMove?.(input, this.api());
      this.callbacks.requestRender();
      return;
    }
    if (h.resize.isResizing()) {
      h.resize.updateResize(p.x, p.y, !input.shiftKey, input.shiftKey);
    } else if (h.rotate.isRotating()) {
      h.rotate.updateRotate(p.x, p.y, input.shiftKey);
    } else if (h.drag.isDragging()) {
      if (suppressDrag) return;
      this.callbacks.clickToEdit?.cancelClickToEdit();
      h.drag.updateDrag(p.x, p.y, input.shiftKey);
      this.moved = true;
      for (const tool of this.tools) tool.onDragMove?.(input, this.api());
    } else if (h.dragSelect.isDragSelecting()) {
      h.dragSelect.updateDragSelect(p.x, p.y);
    } else {
      for (const tool of this.tools) tool.onHover?.(input, this.api());
      this.cursor = this.hoverCursor(input);
      if (this.tools.some((t) => t.onHover)) this.callbacks.requestRender();
      return;
    }
    this.callbacks.onActivity();
    this.callbacks.requestRender();
  }

  private hoverCursor(input: PointerInput): string {
    for (const tool of this.tools) {
      const c = tool.hoverCursor?.(input, this.api());
      if (c) return c;
    }
    const state = this.doc.getState();
    if (state.readOnly) return "default";
    const p = input.world;
    const selected = state.elements.filter((el) => state.selectedIds.includes(el.id));
    if (selected.length === 1 && selected[0]!.type === "image" && this.hooks.rotate.getRotationHandle(selected[0]!, p.x, p.y)) return "alias";
    const hit = getElementAtPosition(p.x, p.y, state.elements, this.zoom());
    const handle = this.findHandle(p, hit);
    return handle ? getResizeCursor(handle.handle) : "default";
  }

  pointerUp(input: PointerInput, cancelled: boolean): void {
    const h = this.hooks;
    const shiftClick = this.shiftClick;
    this.shiftClick = null;
    if (this.panning) {
      this.panning = false;
      this.callbacks.onPanEnd();
    }
    if (this.activeTool) {
      this.activeTool.onPointerUp?.(input, this.api(), cancelled);
      this.activeTool = null;
    }
    if (h.drag.isDragging()) {
      for (const tool of this.tools) tool.onDragEnd?.(input, this.api(), { moved: this.moved, cancelled });
      h.drag.endDrag();
    }
    this.moved = false;
    h.resize.endResize();
    h.rotate.endRotate();
    if (h.dragSelect.isDragSelecting()) {
      if (cancelled) h.dragSelect.cancelDragSelect();
      else h.dragSelect.endDragSelect(input.shiftKey);
    }
    if (!cancelled && shiftClick?.deselectId) this.doc.toggleSelection(shiftClick.deselectId);
    this.callbacks.requestRender();
  }

  callbacksClickToEditCancel(): void {
    this.callbacks.clickToEdit?.cancelClickToEdit();
  }

  /** A long press ends the drag and the pending editor before the context menu opens. */
  cancelForLongPress(): void {
    this.hooks.drag.endDrag();
    this.callbacks.clickToEdit?.cancelClickToEdit();
  }

  /** The moved flag of the current drag (column modules read it on release). */
  get dragMoved(): boolean {
    return this.moved;
  }
}
