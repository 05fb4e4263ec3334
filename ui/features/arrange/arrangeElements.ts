/**
 * Arrange on board elements: which elements take part, their visible
 * (rotated) boxes, the moves of a request (columns take their unlocked
 * children along), shuffles retried with further seeds, and the one batch
 * write that makes an arrange a single change.
 */
import { rotatedBounds } from "@/canvas/geometry/bounds";
import type { CanvasElement } from "@/elements/schema";
import type { ElementPatch } from "@/elements/document";
import { arrangeRects, type ArrangeOptions, type Position } from "./arrangeRects";
import { isLayoutMode, isShuffle, normalizeRequest, type ArrangeMode, type ArrangeRequest } from "./modes";

const SHUFFLE_ATTEMPTS = 16;

/** Ids listed in any column's children. */
function columnChildIds(elements: readonly CanvasElement[]): Set<string> {
  const ids = new Set<string>();
  for (const el of elements) if (el.type === "column") for (const id of el.children) ids.add(id);
  return ids;
}

const takesPart = (el: CanvasElement, children: ReadonlySet<string>) => !el.locked && el.type !== "connector" && !children.has(el.id);

/** Whether arrange may move this element: not locked, not a connector, not a column's child. */
export function isArrangeable(element: CanvasElement, elements: readonly CanvasElement[]): boolean {
  return takesPart(element, columnChildIds(elements));
}

/** How many of the ids name arrangeable elements of the list. */
export function countArrangeableIn(elements: readonly CanvasElement[], ids: readonly string[]): number {
  const children = columnChildIds(elements);
  const wanted = new Set(ids);
  return elements.filter((el) => wanted.has(el.id) && takesPart(el, children)).length;
}

function movesFor(elements: readonly CanvasElement[], selectedIds: readonly string[], mode: ArrangeMode, scope: ArrangeRequest["scope"], options: ArrangeOptions): Map<string, Position> {
  const moves = new Map<string, Position>();
  if (scope === "board" && !isLayoutMode(mode)) return moves;
  const children = columnChildIds(elements);
  const inScope = scope === "board" ? null : new Set(selectedIds);
  const chosen = elements.filter((el) => (inScope === null || inScope.has(el.id)) && takesPart(el, children));
  const boxes = chosen.map((el) => ({ id: el.id, ...rotatedBounds(el, el.rotation) }));
  const placed = arrangeRects(boxes, mode, options);
  if (placed.size === 0) return moves;
  const byId = new Map(elements.map((el) => [el.id, el]));
  chosen.forEach((el, i) => {
    const at = placed.get(el.id);
    if (!at) return;
    const box = boxes[i]!;
    const next = { x: at.x + (el.x - box.x), y: at.y + (el.y - box.y) };
    moves.set(el.id, next);
    if (el.type !== "column") return;
    const dx = next.x - el.x, dy = next.y - el.y;
    for (const id of el.children) {
      const child = byId.get(id);
      if (child && !child.locked) moves.set(id, { x: child.x + dx, y: child.y + dy });
    }
  });
  return moves;
}

/** The moves of one request: new (x, y) by element id. The seed is used only for a shuffle. */
export function computeArrangeMoves(elements: readonly CanvasElement[], selectedIds: readonly string[], request: ArrangeRequest | ArrangeMode, options: ArrangeOptions): Map<string, Position> {
  const r = normalizeRequest(request);
  const { seed, ...rest } = options;
  if (!isShuffle(r) || seed === undefined) return movesFor(elements, selectedIds, r.mode, r.scope, rest);
  // A shuffle that happens to reproduce the layout is retried with the next seeds.
  for (let i = 0; i < SHUFFLE_ATTEMPTS; i++) {
    const moves = movesFor(elements, selectedIds, r.mode, r.scope, { ...rest, seed: (seed + i) >>> 0 });
    if (moves.size > 0) return moves;
  }
  return new Map();
}

export type UpdateElements = (patches: ReadonlyMap<string, ElementPatch>) => void;

/** Writes every move of the request in one batch; answers how many elements moved. */
export function applyArrange(elements: readonly CanvasElement[], selectedIds: readonly string[], request: ArrangeRequest | ArrangeMode, options: ArrangeOptions, updateElements: UpdateElements): number {
  const moves = computeArrangeMoves(elements, selectedIds, request, options);
  if (moves.size > 0) updateElements(moves);
  return moves.size;
}
