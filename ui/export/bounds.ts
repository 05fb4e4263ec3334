/**
 * The area an export covers: the union of the element boxes (rotated boxes
 * by their corners) grown by the padding, and the pixel size of the canvas
 * that holds it at a scale. Title strips, arrow heads and connector labels
 * drawn outside an element's box are not counted.
 */
import type { CanvasElement } from "@/elements/schema";

export interface ExportBounds {
  x: number;
  y: number;
  width: number;
  height: number;
}

type Box = Pick<CanvasElement, "x" | "y" | "width" | "height"> & { rotation?: number };

function elementBox(el: Box): { left: number; top: number; right: number; bottom: number } {
  const rotation = el.rotation ?? 0;
  if (rotation === 0 || rotation === 360 || !Number.isFinite(rotation)) {
    return { left: el.x, top: el.y, right: el.x + el.width, bottom: el.y + el.height };
  }
  const r = (rotation * Math.PI) / 180;
  const cos = Math.cos(r), sin = Math.sin(r);
  const cx = el.x + el.width / 2, cy = el.y + el.height / 2;
  const corners: Array<[number, number]> = [
    [el.x, el.y], [el.x + el.width, el.y], [el.x + el.width, el.y + el.height], [el.x, el.y + el.height],
  ];
  let left = Infinity, top = Infinity, right = -Infinity, bottom = -Infinity;
  for (const [x, y] of corners) {
    const rx = cx + (x - cx) * cos - (y - cy) * sin;
    const ry = cy + (x - cx) * sin + (y - cy) * cos;
    left = Math.min(left, rx);
    right = Math.max(right, rx);
    top = Math.min(top, ry);
    bottom = Math.max(bottom, ry);
  }
  return { left, top, right, bottom };
}

export function getExportBounds(elements: readonly Box[], padding: number): ExportBounds | null {
  if (elements.length === 0) return null;
  let left = Infinity, top = Infinity, right = -Infinity, bottom = -Infinity;
  for (const el of elements) {
    const b = elementBox(el);
    left = Math.min(left, b.left);
    top = Math.min(top, b.top);
    right = Math.max(right, b.right);
    bottom = Math.max(bottom, b.bottom);
  }
  return { x: left - padding, y: top - padding, width: right - left + 2 * padding, height: bottom - top + 2 * padding };
}

/**
 * Pixel size of the export canvas. Rotated boxes carry floating-point noise
 * (cos 90° is not exactly 0), so a product within a millionth of a whole
 * pixel counts as that pixel rather than rounding up to the next one.
 */
export function exportCanvasSize(bounds: ExportBounds, scale: number): { width: number; height: number } {
  const side = (v: number) => Math.ceil(v * scale - 1e-6);
  return { width: side(bounds.width), height: side(bounds.height) };
}
