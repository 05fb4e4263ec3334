/**
 * Reordering a to-do's items by their drag handles: the press records the
 * row positions, moves compute the target row from the dragged row's moved
 * centre, and the release moves the item with `reorderTodoItems`.
 */
import type { ElementOf } from "@/elements/schema";
import { reorderTodoItems } from "@/elements/todo";
import type { BoardDocument } from "@/elements/document";
import type { CanvasTool } from "../interaction";
import type { TodoDragOverlay } from "../render/frame";
import { getTodoItemRows, todoDragHandleIndexAt, type TodoRow } from "../text/textLayout";

/** The row a dragged item lands on for a vertical drag offset. */
export function todoDragTarget(rows: readonly { y: number; height: number }[], dragged: number, offsetY: number): number {
  if (rows.length <= 1) return 0;
  const from = rows[dragged];
  if (!from || offsetY === 0) return dragged;
  const moved = from.y + from.height / 2 + offsetY;
  const centre = (i: number) => rows[i]!.y + rows[i]!.height / 2;
  if (offsetY > 0) {
    let target = dragged;
    for (let i = dragged + 1; i < rows.length; i++) if (centre(i) < moved) target = i;
    return target;
  }
  for (let i = 0; i < dragged; i++) if (centre(i) > moved) return i;
  return dragged;
}

export interface TodoItemDragTool extends CanvasTool {
  overlay(): TodoDragOverlay | null;
}

export function createTodoItemDragTool(doc: BoardDocument): TodoItemDragTool {
  let drag: { todoId: string; index: number; target: number; startY: number; rows: TodoRow[] } | null = null;
  return {
    id: "todo-item-drag",
    onPointerDown(input, api) {
      const state = doc.getState();
      if (state.readOnly) return false;
      const hit = api.hitTest(input.world.x, input.world.y);
      if (hit?.type !== "todo" || hit.locked || hit.items.length <= 1) return false;
      const rows = getTodoItemRows(hit as ElementOf<"todo">);
      const index = todoDragHandleIndexAt(hit as ElementOf<"todo">, rows, input.world.x, input.world.y);
      if (index < 0) return false;
      drag = { todoId: hit.id, index, target: index, startY: input.world.y, rows };
      return true;
    },
    onPointerMove(input) {
      if (drag) drag = { ...drag, target: todoDragTarget(drag.rows, drag.index, input.world.y - drag.startY) };
    },
    onPointerUp(_input, _api, cancelled) {
      const d = drag;
      drag = null;
      if (d && !cancelled && d.target !== d.index) reorderTodoItems(doc, d.todoId, d.index, d.target);
    },
    overlay: () => (drag ? { todoId: drag.todoId, draggedIndex: drag.index, targetIndex: drag.target } : null),
  };
}
