// The element toolbar floats over the canvas: a bar near its top in a wide
// window, across its bottom in a narrow one. It reports how far it reaches
// in, so that fitting the view and what is placed on the canvas keep clear.
import { useLayoutEffect, type RefObject } from "react";
import { UNCOVERED, type CanvasCover } from "@/boards/store/boardStore";

interface VerticalSpan {
  top: number;
  bottom: number;
}

/** The band a box covers at the canvas's top or bottom edge, by the half of the canvas that holds its centre. */
export function coverOf(box: VerticalSpan | null, canvas: VerticalSpan): CanvasCover {
  if (!box || box.bottom <= box.top || box.bottom <= canvas.top || box.top >= canvas.bottom) return UNCOVERED;
  const inTopHalf = box.top + box.bottom < canvas.top + canvas.bottom;
  return inTopHalf ? { top: Math.min(box.bottom, canvas.bottom) - canvas.top, bottom: 0 } : { top: 0, bottom: canvas.bottom - Math.max(box.top, canvas.top) };
}

/** The board's canvas, the toolbar's sibling in the shell's content column. */
const findCanvas = (): Element | null => document.querySelector('[data-testid="canvas-slot"]');

/** Reports the cover of the element under `root` whenever it or the canvas moves or resizes, and no cover once unmounted. */
export function useCanvasCoverReport(root: RefObject<HTMLElement | null>, report: ((cover: CanvasCover) => void) | undefined, layout: unknown): void {
  useLayoutEffect(() => {
    const node = root.current;
    if (!report || !node) return;
    const measure = () => {
      const canvas = findCanvas();
      report(canvas ? coverOf(node.getBoundingClientRect(), canvas.getBoundingClientRect()) : UNCOVERED);
    };
    measure();
    const observer = typeof ResizeObserver !== "undefined" ? new ResizeObserver(measure) : null;
    observer?.observe(node);
    const canvas = findCanvas();
    if (canvas) observer?.observe(canvas);
    window.addEventListener("resize", measure);
    return () => {
      observer?.disconnect();
      window.removeEventListener("resize", measure);
      report(UNCOVERED);
    };
  }, [root, report, layout]);
}
