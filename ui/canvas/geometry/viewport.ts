/** Viewport arithmetic: screen/world mapping, zoom about a point, wheel input, fit to content. */
import type { CanvasElement } from "@/elements/schema";
import type { Viewport } from "@/elements/document";

export const MIN_ZOOM = 0.1;
export const MAX_ZOOM = 5;
export const MAX_PAN = 100_000;

export interface ClientRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export function screenToCanvas(clientX: number, clientY: number, rect: ClientRect | null, v: Viewport): { x: number; y: number } {
  if (!rect) return { x: 0, y: 0 };
  return { x: (clientX - rect.left - rect.width / 2) / v.zoom + v.panX, y: (clientY - rect.top - rect.height / 2) / v.zoom + v.panY };
}

export function canvasToScreen(x: number, y: number, size: { width: number; height: number }, v: Viewport): { x: number; y: number } {
  return { x: (x - v.panX) * v.zoom + size.width / 2, y: (y - v.panY) * v.zoom + size.height / 2 };
}

export interface ViewportDelta {
  dx: number;
  dy: number;
  deltaScale: number;
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function applyViewportDelta(v: Viewport, rect: ClientRect, delta: ViewportDelta, clientX: number, clientY: number): Viewport | null {
  const inputs = [v.zoom, v.panX, v.panY, delta.dx, delta.dy, delta.deltaScale, clientX, clientY, rect.left, rect.top, rect.width, rect.height];
  if (!inputs.every(Number.isFinite) || delta.deltaScale <= 0 || v.zoom <= 0) return null;
  let panX = v.panX - delta.dx / v.zoom;
  let panY = v.panY - delta.dy / v.zoom;
  let zoom = v.zoom;
  if (delta.deltaScale !== 1) {
    zoom = clamp(v.zoom * delta.deltaScale, MIN_ZOOM, MAX_ZOOM);
    const wx = (clientX - rect.left - rect.width / 2) / v.zoom + panX;
    const wy = (clientY - rect.top - rect.height / 2) / v.zoom + panY;
    const ratio = zoom / v.zoom;
    panX = wx - (wx - panX) / ratio;
    panY = wy - (wy - panY) / ratio;
  }
  panX = clamp(panX, -MAX_PAN, MAX_PAN);
  panY = clamp(panY, -MAX_PAN, MAX_PAN);
  if (zoom === v.zoom && panX === v.panX && panY === v.panY) return null;
  return { zoom, panX, panY };
}

export type WheelMode = "pan" | "zoom";

export interface WheelLike {
  deltaX: number;
  deltaY: number;
  deltaMode: number;
  ctrlKey: boolean;
}

export function wheelToViewportDelta(e: WheelLike, mode: WheelMode | string = "pan"): ViewportDelta | null {
  const scale = e.deltaMode === 1 ? 16 : e.deltaMode === 2 ? 400 : 1;
  const dx = e.deltaX * scale, dy = e.deltaY * scale;
  if (!Number.isFinite(dx) || !Number.isFinite(dy)) return null;
  if (e.ctrlKey) {
    if (dy === 0) return null;
    return { dx: 0, dy: 0, deltaScale: Math.exp(-clamp(dy, -20, 20) * 0.01) };
  }
  if (mode === "zoom") {
    if (dy === 0) return null;
    return { dx: 0, dy: 0, deltaScale: dy > 0 ? 0.9 : 1.1 };
  }
  if (dx === 0 && dy === 0) return null;
  return { dx: -dx, dy: -dy, deltaScale: 1 };
}

export interface FitOptions {
  insets?: { top: number; bottom: number; left: number; right: number };
  minZoom?: number;
}

export function fitToContent(elements: readonly CanvasElement[], canvas: { width: number; height: number }, options: FitOptions = {}): Viewport | null {
  if (elements.length === 0) return null;
  const insets = options.insets ?? { top: canvas.height * 0.1, bottom: canvas.height * 0.1, left: canvas.width * 0.1, right: canvas.width * 0.1 };
  let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
  for (const el of elements) {
    x0 = Math.min(x0, el.x); y0 = Math.min(y0, el.y);
    x1 = Math.max(x1, el.x + el.width); y1 = Math.max(y1, el.y + el.height);
  }
  const availW = Math.max(0, canvas.width - insets.left - insets.right);
  const availH = Math.max(0, canvas.height - insets.top - insets.bottom);
  const bw = x1 - x0, bh = y1 - y0;
  let zoom = Math.min(bw > 0 ? availW / bw : Infinity, bh > 0 ? availH / bh : Infinity, 1);
  if (options.minZoom !== undefined) zoom = Math.max(zoom, options.minZoom);
  return {
    zoom,
    panX: (x0 + x1) / 2 - (insets.left - insets.right) / 2 / zoom,
    panY: (y0 + y1) / 2 - (insets.top - insets.bottom) / 2 / zoom,
  };
}
