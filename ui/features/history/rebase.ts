/**
 * Rebasing the undo history onto a newer version of the board that arrived
 * from elsewhere: every entry takes the remote objects, except where the
 * entry holds the user's own edit of an element, so undo walks back through
 * the user's changes while the remote ones stay in every state, and elements
 * deleted remotely never come back.
 */
import { isSilentSuccessor } from "./scopes";

export type Element = { readonly id: string };

export interface HistoryEntry {
  elements: readonly Element[];
  /** Milliseconds since the epoch when the entry was made. */
  timestamp: number;
}

export function sameList(a: readonly unknown[], b: readonly unknown[]): boolean {
  return a.length === b.length && a.every((item, i) => item === b[i]);
}

/** Plain values by ===, lists by length and position, objects by the same own keys with equal values. */
export function deepEqual(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a)) {
    const list = b as unknown[];
    return a.length === list.length && a.every((item, i) => deepEqual(item, list[i]));
  }
  const left = a as Record<string, unknown>;
  const right = b as Record<string, unknown>;
  const keys = Object.keys(left);
  if (keys.length !== Object.keys(right).length) return false;
  return keys.every((key) => Object.prototype.hasOwnProperty.call(right, key) && deepEqual(left[key], right[key]));
}

function rebaseEntry(entry: readonly Element[], previous: ReadonlyMap<string, Element>, next: readonly Element[], nextById: ReadonlyMap<string, Element>): Element[] {
  const out: Element[] = [];
  const present = new Set<string>();
  for (const own of entry) {
    present.add(own.id);
    const remote = nextById.get(own.id);
    const before = previous.get(own.id);
    if (remote) {
      // An object that the program replaced silently on its way to `before` is not the user's edit.
      const userEdit =
        before !== undefined && own !== before && !isSilentSuccessor(own, before) && !isSilentSuccessor(before, own) && !deepEqual(own, remote);
      out.push(userEdit ? own : remote);
    } else if (before === undefined) {
      out.push(own); // exists only in the history
    }
    // else: deleted remotely
  }
  for (const remote of next) {
    if (!previous.has(remote.id) && !present.has(remote.id)) out.push(remote);
  }
  return out;
}

export function rebaseEntries(
  history: readonly HistoryEntry[],
  currentIndex: number,
  previous: readonly Element[],
  next: readonly Element[],
): { history: HistoryEntry[]; currentIndex: number } {
  const previousById = new Map(previous.map((el) => [el.id, el]));
  const nextById = new Map(next.map((el) => [el.id, el]));
  const kept: HistoryEntry[] = [];
  let index = currentIndex;
  history.forEach((entry, i) => {
    const elements = rebaseEntry(entry.elements, previousById, next, nextById);
    const last = kept[kept.length - 1];
    if (last && sameList(last.elements, elements)) {
      if (i <= currentIndex) index -= 1;
      return;
    }
    kept.push({ elements, timestamp: entry.timestamp });
  });
  return { history: kept, currentIndex: Math.min(Math.max(index, 0), kept.length - 1) };
}
