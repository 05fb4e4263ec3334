/**
 * Arrange on the open board: the `plixta:arrange` listener (which the board
 * page starts) and `arrangeSelection`, which the element menu calls directly. Shuffle seeds
 * come from one random base per board view and a counter, so successive
 * shuffles give different layouts.
 */
import { boardStore } from "@/boards/store/boardStore";
import { applyArrange, countArrangeableIn } from "./arrangeElements";
import { ARRANGE_EVENT, isShuffle, normalizeRequest, parseArrangeRequest, type ArrangeMode, type ArrangeRequest } from "./modes";
import { arrangeSeed, randomSeedBase } from "./random";
import { isCropEditorOpen } from "@/features/images/cropEditorStore";
import { emitOnboardingEvent } from "@/app/onboarding/eventChannel";

type Store = Pick<typeof boardStore, "store" | "actions">;

export interface BoardArrange {
  /** Arranges the open board's elements; answers how many moved. */
  arrangeSelection(request: ArrangeRequest | ArrangeMode): number;
  /** Handles an arrange event: ignored while read-only, in connector mode or while `isBlocked` holds. */
  handleEvent(event: Event): void;
}

export function createBoardArrange(board: Store, drawBase: () => number = randomSeedBase, isBlocked: () => boolean = () => false): BoardArrange {
  let base: number | null = null;
  let counter = 0;

  const arrangeSelection = (input: ArrangeRequest | ArrangeMode) => {
    const request = normalizeRequest(input);
    const state = board.store.getState();
    if (!state.currentBoard || state.readOnly) return 0;
    let seed: number | undefined;
    if (isShuffle(request)) {
      base ??= drawBase();
      seed = arrangeSeed(base, counter);
      counter += 1;
    }
    const moved = applyArrange(state.elements, state.selectedIds, request, { gridSize: state.grid.size, snap: state.grid.enabled, seed }, board.actions.updateElements);
    if (moved > 0) emitOnboardingEvent({ type: "arrange.used" });
    return moved;
  };

  return {
    arrangeSelection,
    handleEvent(event) {
      const request = parseArrangeRequest(event);
      if (!request) return;
      const state = board.store.getState();
      if (state.readOnly || state.canvasMode === "connector-drawing") return;
      if (isBlocked()) return;
      arrangeSelection(request);
    },
  };
}

// Arrange waits while an image is being cropped.
const boardArrange = createBoardArrange(boardStore, randomSeedBase, isCropEditorOpen);

/** Listens for arrange events on the document; answers the function that stops listening. */
export function listenForArrange(target: Pick<Document, "addEventListener" | "removeEventListener"> = document): () => void {
  const onArrange = (event: Event) => boardArrange.handleEvent(event);
  target.addEventListener(ARRANGE_EVENT, onArrange);
  return () => target.removeEventListener(ARRANGE_EVENT, onArrange);
}

export const arrangeSelection = boardArrange.arrangeSelection;

/** How many of the ids name arrangeable elements of the open board. */
export function countArrangeable(ids: readonly string[]): number {
  return countArrangeableIn(boardStore.store.getState().elements, ids);
}
