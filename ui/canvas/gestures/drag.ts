/**
 * Moving the selection with the pointer. With the grid on, the first moved
 * element lands with the top-left of its rotated bounds on the grid and every
 * other moved element (and the unlocked children of a moved column) travels
 * by the same distance, so the selection moves as one and keeps its spacing.
 * All positions of one update go to the document in one `updateElements`.
 */
import type { BoardDocument, ElementPatch } from "@/elements/document";
import { rotatedBounds } from "../geometry/bounds";
import { snapToGrid } from "./snap";

export interface DragGesture {
  startDrag(x: number, y: number, hitId: string, ids?: readonly string[]): void;
  updateDrag(x: number, y: number, noSnap: boolean): void;
  endDrag(): void;
  isDragging(): boolean;
}

interface Moving {
  id: string;
  startX: number;
  startY: number;
  offsetX: number;
  offsetY: number;
}

const round10 = (v: number) => Math.round(v * 1e10) / 1e10;

export function createDragGesture(doc: BoardDocument): DragGesture {
  let state: { px: number; py: number; moving: Moving[]; carried: Moving[] } | null = null;

  return {
    startDrag(x, y, hitId, ids) {
      const { elements, selectedIds } = doc.getState();
      const chosen = ids ? [...new Set(ids)] : selectedIds.includes(hitId) ? selectedIds : [hitId];
      const byId = new Map(elements.map((el) => [el.id, el]));
      const moving: Moving[] = [];
      const movingIds = new Set<string>();
      for (const id of chosen) {
        const el = byId.get(id);
        if (!el || el.locked) continue;
        let offsetX = 0, offsetY = 0;
        if (el.rotation) {
          const b = rotatedBounds(el, el.rotation);
          offsetX = round10(b.x - el.x);
          offsetY = round10(b.y - el.y);
        }
        moving.push({ id, startX: el.x, startY: el.y, offsetX, offsetY });
        movingIds.add(id);
      }
      const carried: Moving[] = [];
      for (const m of moving) {
        const el = byId.get(m.id);
        if (el?.type !== "column") continue;
        for (const childId of el.children) {
          const child = byId.get(childId);
          if (!child || child.locked || movingIds.has(childId)) continue;
          movingIds.add(childId);
          carried.push({ id: childId, startX: child.x, startY: child.y, offsetX: 0, offsetY: 0 });
        }
      }
      state = { px: x, py: y, moving, carried };
    },
    updateDrag(x, y, noSnap) {
      if (!state || state.moving.length === 0) return;
      const dx = x - state.px, dy = y - state.py;
      const grid = doc.getState().grid;
      const snap = grid.enabled && !noSnap && grid.size > 0;
      const ref = state.moving[0]!;
      let refX = ref.startX + dx, refY = ref.startY + dy;
      if (snap) {
        refX = snapToGrid(refX + ref.offsetX, grid.size) - ref.offsetX;
        refY = snapToGrid(refY + ref.offsetY, grid.size) - ref.offsetY;
      }
      const mx = refX - ref.startX, my = refY - ref.startY;
      const patches = new Map<string, ElementPatch>();
      for (const m of [...state.moving, ...state.carried]) patches.set(m.id, { x: m.startX + mx, y: m.startY + my });
      patches.set(ref.id, { x: refX, y: refY });
      doc.updateElements(patches);
    },
    endDrag() {
      state = null;
    },
    isDragging: () => state !== null,
  };
}
