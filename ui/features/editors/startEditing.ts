/**
 * How editing starts from the canvas: a double-click opens the editor that
 * suits the element under the pointer (or follows a link), and a click on
 * the only selected element opens its editor after the canvas's delay.
 */
import type { BoardDocument } from "@/elements/document";
import type { CanvasElement } from "@/elements/schema";
import type { Point } from "./editingStore";

export interface EditorOpeners {
  openNote(id: string, point?: Point): void;
  openTodoAt(id: string, point: Point): void;
  openTodo(id: string, options?: { focusIndex?: number }): void;
  openColumnTitle(id: string): void;
  startColorPicking(swatchId: string): void;
  followLink(id: string): void;
}

/** A double-click at a world point on an element (null: empty canvas, handled by the board page). */
export function handleCanvasDoubleClick(doc: BoardDocument, open: EditorOpeners, point: Point, element: CanvasElement | null): void {
  if (!element || element.locked) return;
  if (doc.getState().readOnly && element.type !== "link") return;
  switch (element.type) {
    case "note":
      open.openNote(element.id, point);
      break;
    case "todo":
      open.openTodoAt(element.id, point);
      break;
    case "swatch":
      open.startColorPicking(element.id);
      break;
    case "column":
      if (point.y <= element.y + 2 * element.titleFontSize) open.openColumnTitle(element.id);
      break;
    case "link":
      open.followLink(element.id);
      break;
    default:
      break;
  }
}

/** Click-to-edit on the only selected element: note content, to-do items (first focused), column title. */
export function handleEditElement(doc: BoardDocument, open: EditorOpeners, id: string): void {
  const { elements, readOnly } = doc.getState();
  const element = elements.find((e) => e.id === id);
  if (!element || element.locked || readOnly) return;
  if (element.type === "note") open.openNote(id);
  else if (element.type === "todo") open.openTodo(id, { focusIndex: 0 });
  else if (element.type === "column") open.openColumnTitle(id);
}
