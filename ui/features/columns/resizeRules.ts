/**
 * What differs when a column, or an element inside one, is resized. The
 * general resize gesture computes the proposed box (handles, grid, minimum
 * sizes) and hands it here; these rules answer the changes to write in one
 * `updateElements`, or null when the gesture should leave the board as is.
 */
import type { ResizeState } from "@/canvas/gestures/resize";
import type { CanvasElement, ColumnElement } from "@/elements/schema";
import { minSizeOf } from "@/canvas/gestures/resize";
import {
  COLUMN_GAP, columnContentMinHeight, columnRows, existingChildren, innerWidth, labelRoomOf, layoutColumn, lookupOf, staleChildIds,
  type ContentHeight, type Patches,
} from "./layout";

type Box = { x: number; y: number; width: number; height: number };

const TOP_HANDLES = new Set(["nw", "n", "ne"]);
const CORNER_HANDLES = new Set(["nw", "ne", "sw", "se"]);

/**
 * The narrowest a column may become: its widest unlocked child's minimum
 * width plus both paddings, but never more than its width when the resize
 * began, and never less than 20.
 */
export function columnMinWidth(column: CanvasElement, startWidth: number, elements: readonly CanvasElement[]): number {
  if (column.type !== "column") return 20;
  const children = existingChildren(column, lookupOf(elements)).filter((el) => !el.locked);
  if (children.length === 0) return 20;
  const widest = Math.max(...children.map((el) => minSizeOf(el.type).width));
  return Math.max(20, Math.min(startWidth, widest + 2 * column.padding));
}

/** Start boxes of a column's children, taken when its resize begins. */
export type ChildStarts = ReadonlyMap<string, Box>;

export function childStartsOf(column: ColumnElement, elements: readonly CanvasElement[]): ChildStarts {
  const lookup = lookupOf(elements);
  return new Map(existingChildren(column, lookup).map((el) => [el.id, { x: el.x, y: el.y, width: el.width, height: el.height }]));
}

/**
 * A column resized to `proposed`: children follow a moved top edge; a new
 * width lays multi-element rows out again from the children's start sizes,
 * or fits single children to the new inner width (shrinking, never growing;
 * images and swatches keep their aspect) and restacks them; the column is
 * never shorter than its content.
 */
export function resizeColumn(
  column: ColumnElement,
  state: Pick<ResizeState, "handle" | "startBounds">,
  proposed: Box,
  starts: ChildStarts,
  elements: readonly CanvasElement[],
  contentHeight: ContentHeight,
): Patches {
  const lookup = lookupOf(elements);
  const dy = TOP_HANDLES.has(state.handle) ? proposed.y - state.startBounds.y : 0;
  const widthChanged = state.handle !== "n" && state.handle !== "s" && proposed.width !== state.startBounds.width;
  // Children as they were when the resize began (moved with the top edge).
  const started = (el: CanvasElement): CanvasElement => {
    const s = starts.get(el.id);
    return s ? ({ ...el, ...s, y: s.y + (el.locked ? 0 : dy) } as CanvasElement) : el;
  };
  const startLookup = (id: string) => {
    const el = lookup(id);
    return el ? started(el) : undefined;
  };
  const startColumn = { ...column, ...state.startBounds } as ColumnElement;
  const rows = columnRows(startColumn, startLookup);
  const patches: Patches = new Map();
  const resized = { ...column, ...proposed } as ColumnElement;

  if (widthChanged && rows.some((row) => row.length > 1)) {
    for (const [id, patch] of layoutColumn(resized, rows, { contentHeight, staleIds: staleChildIds(column, lookup) })) patches.set(id, patch);
  } else {
    const inner = innerWidth(column, proposed.width);
    let shift = 0;
    for (const id of column.children) {
      const el = startLookup(id);
      if (!el) continue;
      if (el.locked) continue;
      let { width, height } = el;
      const patch: Record<string, unknown> = { y: el.y + shift };
      if (widthChanged) {
        const min = minSizeOf(el.type);
        width = Math.min(el.width, Math.max(inner, min.width));
        height = el.type === "image" || el.type === "swatch"
          ? Math.max(el.width > 0 ? (width * el.height) / el.width : el.height, min.height)
          : Math.max(el.height, contentHeight(el, width));
        Object.assign(patch, { x: proposed.x + column.padding, width, height });
        shift += height - el.height;
      }
      patches.set(id, patch);
    }
  }
  const after = (id: string): CanvasElement | undefined => {
    const el = startLookup(id);
    const patch = patches.get(id);
    return el && patch ? ({ ...el, ...patch } as CanvasElement) : el;
  };
  const laidOutHeight = patches.get(column.id)?.height;
  const columnPatch: Record<string, unknown> = { ...(patches.get(column.id) ?? {}), ...proposed };
  const laidOut = { ...resized, ...columnPatch } as ColumnElement;
  columnPatch.height = Math.max(typeof laidOutHeight === "number" ? laidOutHeight : proposed.height, columnContentMinHeight(laidOut, after));
  patches.set(column.id, columnPatch);
  return patches;
}

/**
 * An element inside a column resized to `proposed`. In a column with a
 * multi-element row only its height changes (the column is laid out again
 * with that height). Otherwise its width is capped at the inner width (or
 * its minimum), it stays at the left padding with its top fixed, and the
 * children after it are pushed to sit 8 (plus label room) below it; locked
 * ones stay and the next starts below them.
 */
export function resizeColumnChild(
  column: ColumnElement,
  child: CanvasElement,
  state: Pick<ResizeState, "handle" | "startBounds">,
  proposed: Box,
  elements: readonly CanvasElement[],
  contentHeight: ContentHeight,
): Patches {
  const lookup = lookupOf(elements);
  const rows = columnRows(column, lookup);
  const W = innerWidth(column);
  const own = rows.find((row) => row.some((el) => el.id === child.id));
  if (rows.some((row) => row.length > 1)) {
    const n = own?.length ?? 1;
    const slot = (W - (n - 1) * COLUMN_GAP) / n;
    const height = Math.max(proposed.height, contentHeight(child, slot));
    return layoutColumn(column, rows, { contentHeight, heightOverrides: new Map([[child.id, height]]), staleIds: staleChildIds(column, lookup) });
  }
  const min = minSizeOf(child.type);
  const maxWidth = Math.max(W, min.width);
  let width = proposed.width, height = proposed.height;
  if (width > maxWidth) {
    const start = state.startBounds;
    const keptAspect = CORNER_HANDLES.has(state.handle) && Math.abs(proposed.width * start.height - proposed.height * start.width) < 1e-6 * Math.max(1, start.width * start.height);
    width = maxWidth;
    if (keptAspect && start.width > 0) height = (width * start.height) / start.width;
  }
  height = Math.max(height, contentHeight(child, width));
  const patches: Patches = new Map([[child.id, { x: column.x + column.padding, y: child.y, width, height }]]);
  if (height !== child.height) {
    let bottom = child.y + height;
    const index = column.children.indexOf(child.id);
    for (const id of column.children.slice(index + 1)) {
      const el = lookup(id);
      if (!el) continue;
      if (el.locked) {
        bottom = el.y + el.height;
        continue;
      }
      const y = bottom + COLUMN_GAP + labelRoomOf(el);
      if (y !== el.y) patches.set(id, { y });
      bottom = y + el.height;
    }
  }
  const after = (id: string): CanvasElement | undefined => {
    const el = lookup(id);
    const patch = patches.get(id);
    return el && patch ? ({ ...el, ...patch } as CanvasElement) : el;
  };
  const needed = columnContentMinHeight(column, after);
  if (needed > column.height) patches.set(column.id, { height: needed });
  return patches;
}
