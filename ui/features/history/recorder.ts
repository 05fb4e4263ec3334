/**
 * Records the open board's element list into the undo history.
 *
 * Element changes that follow each other with less than 500 ms between them
 * make one snapshot; silent changes never start a snapshot (they ride along
 * in the next one); opening, clearing or reloading a board starts a fresh
 * history, except a remote reload of the same board, which rebases it.
 * Selection, viewport and editing changes never record anything.
 */
import type { HistoryStore } from "./historyStore";
import type { Element } from "./rebase";
import { recordSilentSuccessor } from "./scopes";

export const SNAPSHOT_SETTLE_MS = 500;

export interface RecorderSource {
  getElements(): readonly Element[];
  getBoardId(): string | null;
  getBoardLoadGeneration(): number;
  subscribe(listener: () => void): () => void;
  isSilentChange(): boolean;
  isRemoteBoardPull(): boolean;
}

export interface HistoryRecorder {
  /** Takes a waiting snapshot now (before an undo, so a quick edit is not lost). */
  flush(): void;
  /** A snapshot is waiting for the edits to settle. */
  hasPendingSnapshot(): boolean;
  stop(): void;
}

export function startHistoryRecorder(source: RecorderSource, history: HistoryStore): HistoryRecorder {
  let elements = source.getElements();
  let boardId = source.getBoardId();
  let generation = source.getBoardLoadGeneration();
  let timer: ReturnType<typeof setTimeout> | null = null;

  const cancel = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const snapshot = () => {
    cancel();
    history.pushState(source.getElements());
  };
  const startAfresh = () => {
    cancel();
    history.clearHistory();
    history.pushState(source.getElements());
  };

  function linkSilentReplacements(before: readonly Element[], after: readonly Element[]) {
    const byId = new Map(before.map((el) => [el.id, el]));
    for (const el of after) {
      const old = byId.get(el.id);
      if (old) recordSilentSuccessor(old, el);
    }
  }

  function onChange() {
    const nextBoardId = source.getBoardId();
    const nextGeneration = source.getBoardLoadGeneration();
    const nextElements = source.getElements();
    if (nextBoardId !== boardId || nextGeneration !== generation) {
      if (nextBoardId !== null && nextBoardId === boardId && source.isRemoteBoardPull()) {
        history.rebaseHistory(elements, nextElements);
      } else {
        startAfresh();
      }
      boardId = nextBoardId;
      generation = nextGeneration;
      elements = nextElements;
      return;
    }
    if (nextElements === elements) return;
    const before = elements;
    elements = nextElements;
    if (source.isSilentChange()) {
      linkSilentReplacements(before, nextElements);
      return;
    }
    cancel();
    timer = setTimeout(snapshot, SNAPSHOT_SETTLE_MS);
  }

  startAfresh();
  const unsubscribe = source.subscribe(onChange);
  return {
    flush: () => {
      if (timer !== null) snapshot();
    },
    hasPendingSnapshot: () => timer !== null,
    stop: () => {
      cancel();
      unsubscribe();
    },
  };
}
