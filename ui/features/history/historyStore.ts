/**
 * The undo history of the open board's element list.
 *
 * Entries hold the element objects themselves: the board store replaces an
 * object on every change and never mutates one, so an entry is a frozen
 * state and costs one list, not a copy of every element. Two lists count as
 * the same when they hold the very same objects in the same order.
 *
 * An undo or redo hands the entry's list to the board store and, for 600 ms,
 * ignores pushes, which covers the recorder's 500 ms snapshot of that very
 * change.
 */
import { createStore } from "zustand/vanilla";
import { rebaseEntries, sameList, type Element, type HistoryEntry } from "./rebase";

export const MAX_HISTORY_SIZE = 50;
export const UNDO_REDO_WINDOW_MS = 600;

export interface HistoryState {
  history: readonly HistoryEntry[];
  /** The entry matching the board's present element list; -1 when empty. */
  currentIndex: number;
  isUndoRedoing: boolean;
  maxHistorySize: number;
}

export interface HistoryOptions {
  maxHistorySize?: number;
  now?: () => number;
}

export function createHistoryStore(options: HistoryOptions = {}) {
  const now = options.now ?? Date.now;
  const store = createStore<HistoryState>(() => ({
    history: [],
    currentIndex: -1,
    isUndoRedoing: false,
    maxHistorySize: options.maxHistorySize ?? MAX_HISTORY_SIZE,
  }));
  const get = store.getState;
  const set = store.setState;

  function markUndoRedoing() {
    set({ isUndoRedoing: true });
    // Consecutive steps each start a timer; the first to fire clears the flag.
    setTimeout(() => set({ isUndoRedoing: false }), UNDO_REDO_WINDOW_MS);
  }

  function step(by: -1 | 1, setElements: (elements: readonly Element[]) => void): boolean {
    const { history, currentIndex } = get();
    const target = currentIndex + by;
    if (currentIndex < 0 || target < 0 || target >= history.length) return false;
    markUndoRedoing();
    set({ currentIndex: target });
    setElements(history[target]!.elements);
    return true;
  }

  return {
    store,
    getState: get,
    pushState(elements: readonly Element[]): void {
      const { history, currentIndex, isUndoRedoing, maxHistorySize } = get();
      if (isUndoRedoing) return;
      const current = history[currentIndex];
      if (current && sameList(current.elements, elements)) return;
      const next = [...history.slice(0, currentIndex + 1), { elements: [...elements], timestamp: now() }];
      let index = next.length - 1;
      while (next.length > maxHistorySize) {
        next.shift();
        index = Math.max(0, index - 1);
      }
      set({ history: next, currentIndex: index });
    },
    undo: (setElements: (elements: readonly Element[]) => void): boolean => step(-1, setElements),
    redo: (setElements: (elements: readonly Element[]) => void): boolean => step(1, setElements),
    canUndo: (): boolean => get().currentIndex > 0,
    canRedo: (): boolean => get().currentIndex < get().history.length - 1,
    /** Whether `elements` is the list of the entry at `currentIndex` (as after an undo or redo). */
    isAtCurrentEntry(elements: readonly Element[]): boolean {
      const current = get().history[get().currentIndex];
      return current !== undefined && sameList(current.elements, elements);
    },
    clearHistory(): void {
      set({ history: [], currentIndex: -1, isUndoRedoing: false });
    },
    /** Rewrites every entry after a remote reload replaced `previous` by `next`. */
    rebaseHistory(previous: readonly Element[], next: readonly Element[]): void {
      const { history, currentIndex } = get();
      if (history.length === 0) {
        set({ history: [{ elements: [...next], timestamp: now() }], currentIndex: 0 });
        return;
      }
      set(rebaseEntries(history, currentIndex, previous, next));
    },
  };
}

export type HistoryStore = ReturnType<typeof createHistoryStore>;
