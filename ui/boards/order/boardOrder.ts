// Board order within a folder and the planning of a move as new sort keys.
// The order rule is the core's: the viewer's own boards first, then boards
// with a key by key, then by tie-break id (cloud id, else id); sorts are stable.
import type { Board } from "@/app/records/board";
import type { MoveBoardRequest, PlannedMove } from "@/app/store/appStore";
import { BoardOrderError, initialKeys, isValidSortKey, keyBetweenUnlimited, keysBetween } from "./sortKeys";

/** A planned key longer than this gives the whole folder fresh keys instead. */
export const RENUMBER_THRESHOLD = 48;

const present = (value: string | null | undefined): string | null => (value === undefined || value === null || value === "" ? null : value);

export const ownerOf = (board: Board): string | null => present(board.userId);
const parentOf = (board: Board): string | null => present(board.parentId);
const keyOf = (board: Board): string | null => present(board.sortKey);
const tieBreakOf = (board: Board): string => present(board.cloudId) ?? board.id;
const templateOf = (board: Board): boolean => board.isTemplate === true;

function checkViewer(viewer: string | null | undefined, parameter: string): void {
  if (viewer === "") {
    throw new BoardOrderError(
      "viewer_blank",
      `${parameter} must be a user id, or null for a device with no cloud account: a blank string says neither. Pass \`user?.id ?? null\`.`,
    );
  }
}

function isViewers(board: Board, viewer: string | null): boolean {
  const owner = ownerOf(board);
  return owner === null || owner === viewer;
}

function compareText(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

function compare(a: Board, b: Board, viewer: string | null | undefined): number {
  if (viewer !== undefined) {
    const mineA = isViewers(a, viewer);
    const mineB = isViewers(b, viewer);
    if (mineA !== mineB) return mineA ? -1 : 1;
  }
  const keyA = keyOf(a);
  const keyB = keyOf(b);
  if (keyA !== null && keyB === null) return -1;
  if (keyA === null && keyB !== null) return 1;
  if (keyA !== null && keyB !== null && keyA !== keyB) return compareText(keyA, keyB);
  return compareText(tieBreakOf(a), tieBreakOf(b));
}

export function compareBoardOrder(a: Board, b: Board, viewer?: string | null): number {
  checkViewer(viewer, "compareBoardOrder's viewerId");
  return compare(a, b, viewer);
}

export function sortSiblings(boards: readonly Board[], viewer?: string | null): Board[] {
  checkViewer(viewer, "sortSiblings's viewerId");
  return [...boards].sort((a, b) => compare(a, b, viewer));
}

type Write = PlannedMove["writes"][number];

export function planMove(boards: readonly Board[], move: MoveBoardRequest, viewer: string | null): PlannedMove {
  if (viewer === undefined) {
    throw new BoardOrderError(
      "viewer_missing",
      "planMove's viewerId is required: pass a user id, or null for a device with no cloud account. Reaching here means a cast or a plain-JS caller, because the signature does not allow undefined.",
    );
  }
  checkViewer(viewer, "planMove's viewerId");
  const moved = boards.find((b) => b.id === move.boardId);
  if (!moved) throw new BoardOrderError("board_unknown", `cannot move a board that is not in the list: ${move.boardId}`);

  const folder = present(move.parentId);
  const template = templateOf(moved);
  const scopeOwner = ownerOf(moved) ?? viewer;
  const folderChanges = folder !== parentOf(moved);
  const inScope = (b: Board) => parentOf(b) === folder && templateOf(b) === template && (ownerOf(b) === null || ownerOf(b) === scopeOwner);

  const checkNeighbour = (id: string | null | undefined, side: "after" | "before"): Board | null => {
    if (id === undefined || id === null) return null;
    if (id === moved.id) throw new BoardOrderError("neighbour_self", `a board cannot be its own ${side} neighbour: ${id}`);
    const neighbour = boards.find((b) => b.id === id);
    if (!neighbour) throw new BoardOrderError("neighbour_unknown", `${side} neighbour is not in the list: ${id}`);
    if (inScope(neighbour)) return neighbour;
    const owner = ownerOf(neighbour);
    if (owner !== null && owner !== scopeOwner) {
      throw new BoardOrderError(
        "neighbour_foreign_owner",
        `${side} neighbour ${id} is owned by another user (${owner}), so it cannot be a sibling of ${moved.id} (owner ${scopeOwner}): boards shared with you sort after your own and are not reorderable`,
      );
    }
    if (templateOf(neighbour) !== template) {
      const kind = (t: boolean) => (t ? "a template" : "a regular board");
      throw new BoardOrderError(
        "neighbour_other_template_group",
        `${side} neighbour ${id} is ${kind(templateOf(neighbour))} and ${moved.id} is not: templates are an ordered scope of their own`,
      );
    }
    throw new BoardOrderError(
      "neighbour_other_folder",
      `${side} neighbour ${id} is in a different folder (parentId=${parentOf(neighbour)}) than the move's target (parentId=${folder}): derive the move's parentId from the drop target`,
    );
  };
  const after = checkNeighbour(move.afterId, "after");
  const before = checkNeighbour(move.beforeId, "before");

  let siblings = boards.filter((b) => b.id !== moved.id && inScope(b));
  const anyValid = boards.some((b) => parentOf(b) === folder && templateOf(b) === template && isValidSortKey(keyOf(b)));
  if (anyValid) siblings = sortSiblings(siblings, viewer);

  if (after && before && siblings.indexOf(after) >= siblings.indexOf(before)) {
    throw new BoardOrderError("neighbour_swapped", `the after neighbour (${after.id}) does not sort before the before neighbour (${before.id}) in their folder: the two are swapped`);
  }

  const movedWrite = (sortKey: string): Write => (folderChanges ? { id: moved.id, sortKey, parentId: folder } : { id: moved.id, sortKey });
  const renumber = (): PlannedMove => {
    const sequence = [...siblings];
    const at = after ? sequence.indexOf(after) + 1 : before ? sequence.indexOf(before) : sequence.length;
    sequence.splice(at, 0, moved);
    const keys = initialKeys(sequence.length);
    return { writes: sequence.map((b, i) => (b === moved ? movedWrite(keys[i]!) : { id: b.id, sortKey: keys[i]! })) };
  };

  const keys = siblings.map(keyOf).filter((k): k is string => k !== null);
  if (new Set(keys).size !== keys.length) return renumber();

  const writes: Write[] = [];
  const assigned = new Map<string, string>();
  const keyless = siblings.filter((b) => keyOf(b) === null);
  if (keyless.length > 0) {
    const keyed = siblings.filter((b) => keyOf(b) !== null);
    const last = keyed.length ? keyOf(keyed[keyed.length - 1]!) : null;
    const fresh = keysBetween(last, null, keyless.length);
    keyless.forEach((b, i) => {
      assigned.set(b.id, fresh[i]!);
      writes.push({ id: b.id, sortKey: fresh[i]! });
    });
  }
  const currentKey = (b: Board | null | undefined): string | null => (b ? (assigned.get(b.id) ?? keyOf(b)) : null);

  const lower = after ? currentKey(after) : before ? null : currentKey(siblings[siblings.length - 1]);
  const upper = currentKey(before);
  const key = keyBetweenUnlimited(lower, upper);
  if (key.length > RENUMBER_THRESHOLD) return renumber();
  writes.push(movedWrite(key));
  return { writes };
}
