// The welcome screen's two ways in: open the sample board, or start with an
// empty one. One action at a time; each start clears the error text.
import { useCallback, useRef, useState } from "react";
import { createLogger } from "../platform/logger";
import { notifications } from "../notifications/notifications";
import type { Board } from "../records/board";

const log = createLogger({ module: "Welcome" });

export const SAMPLE_FAILED_TEXT = "The sample board could not be set up. You can still create a board of your own.";
export const EMPTY_FAILED_TEXT = "The board could not be created. Try again, or open the sample board.";
export const FIRST_BOARD_NAME = "My first board";

export type WelcomeAction = "sample" | "empty";

export interface WelcomeActionDeps {
  /** Builds or reuses the sample board; answers it and how many sample images failed. */
  buildSampleBoard(): Promise<{ board: Board; failedImages: number }>;
  /** Opens a board quietly; answers whether it opened, and when not, why. */
  openBoard(boardId: string): Promise<{ opened: true } | { opened: false; reason: string }>;
  resetViewport(): void;
  createBoard(name: string): Promise<Board>;
  deleteBoard(boardId: string): Promise<void>;
  markWelcomeCompleted(sampleBoardId?: string): void;
}

export function useWelcomeActions(deps: WelcomeActionDeps) {
  const [busyAction, setBusyAction] = useState<WelcomeAction | null>(null);
  const [error, setError] = useState<string | null>(null);
  const running = useRef(false);
  const leftover = useRef<Board | null>(null);

  const run = useCallback(async (kind: WelcomeAction, action: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setBusyAction(kind);
    setError(null);
    try {
      await action();
    } finally {
      running.current = false;
      setBusyAction(null);
    }
  }, []);

  // The opening's own answer decides: the store's open board may be another
  // opening's by now, or this board left open by an opening that failed.
  const openOrFail = async (boardId: string) => {
    const outcome = await deps.openBoard(boardId);
    if (!outcome.opened) throw new Error(outcome.reason || "The board did not open");
  };

  const openSample = () =>
    run("sample", async () => {
      try {
        const { board, failedImages } = await deps.buildSampleBoard();
        await openOrFail(board.id);
        deps.resetViewport();
        if (failedImages > 0) {
          notifications.info("Sample board", "Some sample images could not be saved. The rest of the board is ready.");
        }
        deps.markWelcomeCompleted(board.id);
      } catch (failure) {
        log.error("Could not open the sample board", failure);
        setError(SAMPLE_FAILED_TEXT);
      }
    });

  const startEmpty = () =>
    run("empty", async () => {
      let board: Board | null = leftover.current;
      try {
        board ??= await deps.createBoard(FIRST_BOARD_NAME);
        leftover.current = board;
        await openOrFail(board.id);
        leftover.current = null;
        deps.markWelcomeCompleted();
      } catch (failure) {
        log.error("Could not start an empty board", failure);
        setError(EMPTY_FAILED_TEXT);
        if (board) {
          try {
            await deps.deleteBoard(board.id);
            leftover.current = null;
          } catch (deleteFailure) {
            log.error("Could not remove the empty board that failed to open", deleteFailure);
          }
        }
      }
    });

  return { openSample, startEmpty, busy: busyAction !== null, busyAction, error };
}
