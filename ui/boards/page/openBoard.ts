// What the shell needs to know about the open board without loading the
// board page: whether one is open, its ids, whether it has elements, and a
// way to fit its view (through the canvas, once the page has mounted it).
import type { OpenBoardInfo } from "@/app/contributions";
import { useBoardStore } from "../store/boardStore";

let fitCanvasToContent: (() => void) | null = null;

/** The board page registers its canvas's fit while the canvas is mounted. */
export function setCanvasFit(fit: (() => void) | null): void {
  fitCanvasToContent = fit;
}

export function useOpenBoard(): OpenBoardInfo {
  const board = useBoardStore((s) => s.currentBoard);
  const hasElements = useBoardStore((s) => s.elements.length > 0);
  return { open: board !== null, id: board?.id, cloudId: board?.cloudId, hasElements, fitToContent: () => fitCanvasToContent?.() };
}
