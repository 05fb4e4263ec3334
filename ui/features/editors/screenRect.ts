// Where a world rectangle lies on screen, relative to the canvas container.
import { useBoardStore } from "@/boards/store/boardStore";
import { canvasToScreen } from "@/canvas/geometry/viewport";

export interface ScreenRect {
  left: number;
  top: number;
  width: number;
  height: number;
  zoom: number;
}

export function useScreenRect(rect: { x: number; y: number; width: number; height: number } | null): ScreenRect | null {
  const viewport = useBoardStore((s) => s.viewport);
  const size = useBoardStore((s) => s.canvasSize);
  if (!rect) return null;
  const p = canvasToScreen(rect.x, rect.y, size, viewport);
  return { left: p.x, top: p.y, width: rect.width * viewport.zoom, height: rect.height * viewport.zoom, zoom: viewport.zoom };
}
