/**
 * Turning a single selected image by its rotation handle, 30 screen pixels
 * above the middle of its top edge. Shift snaps to 15°; rotations stay in [0, 360).
 */
import type { CanvasElement } from "@/elements/schema";
import type { BoardDocument } from "@/elements/document";
import { toLocal } from "../geometry/bounds";

export const ROTATION_HANDLE_DISTANCE_PX = 30;
export const ROTATION_SNAP_DEGREES = 15;

export const normalizeDegrees = (r: number) => ((r % 360) + 360) % 360;

export interface RotateGesture {
  getRotationHandle(el: CanvasElement, x: number, y: number): { element: CanvasElement; x: number; y: number } | null;
  startRotate(el: CanvasElement, x: number, y: number): void;
  updateRotate(x: number, y: number, snap: boolean): void;
  endRotate(): void;
  isRotating(): boolean;
  worldToLocal(x: number, y: number, el: CanvasElement): { x: number; y: number };
}

export interface RotateOptions {
  getZoom: () => number;
  isCoarsePointer?: () => boolean;
}

const angleAbout = (el: CanvasElement, x: number, y: number) =>
  (Math.atan2(y - (el.y + el.height / 2), x - (el.x + el.width / 2)) * 180) / Math.PI;

/** The new rotation for a pointer turned from `startAngle` to `angle`. */
export function computeRotation(startRotation: number, startAngle: number, angle: number, snap: boolean): number {
  let r = startRotation + (angle - startAngle);
  if (snap) r = Math.round(r / ROTATION_SNAP_DEGREES) * ROTATION_SNAP_DEGREES;
  return normalizeDegrees(r);
}

export function createRotateGesture(doc: BoardDocument, options: RotateOptions): RotateGesture {
  let state: { id: string; element: CanvasElement; startAngle: number; startRotation: number } | null = null;
  return {
    getRotationHandle(el, x, y) {
      const zoom = options.getZoom();
      const radius = (options.isCoarsePointer?.() ? 20 : 10) / zoom;
      const p = toLocal({ x, y }, el, el.rotation);
      const hx = el.x + el.width / 2, hy = el.y - ROTATION_HANDLE_DISTANCE_PX / zoom;
      return Math.hypot(p.x - hx, p.y - hy) <= radius ? { element: el, x: hx, y: hy } : null;
    },
    startRotate(el, x, y) {
      if (el.locked) return;
      state = { id: el.id, element: el, startAngle: angleAbout(el, x, y), startRotation: el.rotation ?? 0 };
    },
    updateRotate(x, y, snap) {
      if (!state) return;
      doc.updateElement(state.id, { rotation: computeRotation(state.startRotation, state.startAngle, angleAbout(state.element, x, y), snap) });
    },
    endRotate() {
      state = null;
    },
    isRotating: () => state !== null,
    worldToLocal: (x, y, el) => toLocal({ x, y }, el, el.rotation),
  };
}
