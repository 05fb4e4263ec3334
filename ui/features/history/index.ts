/**
 * The application's undo history of the open board, recorded from the board
 * store while the board page runs it (`startBoardHistory`).
 *
 * A board reload that a pull caused must run inside `runAsRemoteBoardPull`
 * so the history is rebased instead of reset; a change the program makes on
 * its own (not the user) runs inside `runSilently` (./scopes).
 */
import { boardStore } from "@/boards/store/boardStore";
import { createHistoryStore } from "./historyStore";
import { startHistoryRecorder, type HistoryRecorder } from "./recorder";
import { isRemoteBoardPull, isSilentChange, runAsRemoteBoardPull } from "./scopes";
import type { Element } from "./rebase";

export { runAsRemoteBoardPull };

const history = createHistoryStore();
let recorder: HistoryRecorder | null = null;

/** Starts recording the open board's changes; answers the stop function. */
export function startBoardHistory(): () => void {
  recorder?.stop();
  const started = startHistoryRecorder(
    {
      getElements: () => boardStore.store.getState().elements,
      getBoardId: () => boardStore.store.getState().currentBoard?.id ?? null,
      getBoardLoadGeneration: () => boardStore.store.getState().boardLoadGeneration,
      subscribe: (listener) => boardStore.store.subscribe(listener),
      isSilentChange,
      isRemoteBoardPull,
    },
    history,
  );
  recorder = started;
  return () => {
    started.stop();
    if (recorder === started) recorder = null;
  };
}

const restore = (elements: readonly Element[]) => boardStore.actions.setElements(elements);
// The snapshot an undo or redo itself starts holds that entry's list again and
// is no edit; counting it would refuse the next quick redo once the first
// step's window has closed.
const waitingEdit = () =>
  (recorder?.hasPendingSnapshot() ?? false) && !history.getState().isUndoRedoing && !history.isAtCurrentEntry(boardStore.store.getState().elements);

// A quick edit still settling is recorded first, so undo reverts it instead
// of skipping over it (and losing it from redo).
export function undo(): void {
  recorder?.flush();
  history.undo(restore);
}

export function redo(): void {
  recorder?.flush();
  history.redo(restore);
}

export const canUndo = (): boolean => history.canUndo() || waitingEdit();
export const canRedo = (): boolean => history.canRedo() && !waitingEdit();

/** Rewrites the history after the open board was replaced by a newer version from elsewhere. */
export function rebaseHistory(previousElements: readonly Element[], newElements: readonly Element[]): void {
  history.rebaseHistory(previousElements, newElements);
}

