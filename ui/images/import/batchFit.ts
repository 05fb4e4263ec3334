// Fits the view to a board that a batch import has just filled, but only
// when the board was empty and the user left the view alone meanwhile.
import { createLogger } from "@/app/platform/logger";

const log = createLogger();

export interface BatchFitSnapshot {
  elementCount: number;
  boardId: string | null;
  viewport: { zoom: number; panX: number; panY: number };
}

export interface BatchFit {
  snapshot(): BatchFitSnapshot;
  fit(): void;
}

export function startBatchFit(batchFit: BatchFit | undefined): (successes: number) => void {
  if (!batchFit) return () => undefined;
  let before: BatchFitSnapshot;
  try {
    before = batchFit.snapshot();
  } catch (error) {
    log.warn("Could not read the board before a batch import:", error);
    return () => undefined;
  }
  return (successes) => {
    try {
      if (before.elementCount !== 0 || successes < 2) return;
      const now = batchFit.snapshot();
      const same = now.boardId === before.boardId && now.viewport.zoom === before.viewport.zoom && now.viewport.panX === before.viewport.panX && now.viewport.panY === before.viewport.panY;
      if (now.elementCount > 0 && same) batchFit.fit();
    } catch (error) {
      log.warn("Could not fit the view after a batch import:", error);
    }
  };
}
