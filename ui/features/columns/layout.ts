/**
 * Column layout arithmetic. A column lays its children out in rows inside
 * its padding, below a 36-unit header; every function here is pure and
 * answers a map from element id to the fields that change (or a value).
 *
 * A column never shrinks through layout: only a resize by the user makes it
 * shorter. Ids in `children` whose element no longer exists stay in the list,
 * after the laid-out ones.
 */
import type { ElementPatch } from "@/elements/document";
import type { CanvasElement, ColumnElement } from "@/elements/schema";

export const COLUMN_HEADER = 36;
export const COLUMN_GAP = 8;
export const COLUMN_MIN_CONTENT = 44;
const ROW_TOLERANCE = 2;
const OVERLAP_TOLERANCE = 1;
const WIDTH_TOLERANCE = 0.5;
const INSERTION_BAND = 0.25;
export const MIN_JOINED_WIDTH = 88;
export const TITLE_LABEL_ROOM = 28;
/** The tallest column the core accepts on save. */
export const MAX_COLUMN_HEIGHT = 10_000;

export type Lookup = (id: string) => CanvasElement | undefined;
export type Patches = Map<string, ElementPatch>;
export type ContentHeight = (element: CanvasElement, width: number) => number;

export const lookupOf = (elements: readonly CanvasElement[]): Lookup => {
  const byId = new Map(elements.map((el) => [el.id, el]));
  return (id) => byId.get(id);
};

const bottomOf = (el: CanvasElement) => el.y + el.height;

export function innerWidth(column: ColumnElement, width = column.width): number {
  return Math.max(width - 2 * column.padding, 1);
}

/** The existing children of a column, in `children` order. */
export function existingChildren(column: ColumnElement, lookup: Lookup): CanvasElement[] {
  const out: CanvasElement[] = [];
  for (const id of column.children) {
    const el = lookup(id);
    if (el) out.push(el);
  }
  return out;
}

/** Ids of `children` whose element is missing. */
export function staleChildIds(column: ColumnElement, lookup: Lookup): string[] {
  return column.children.filter((id) => !lookup(id));
}

/** 28 above a titled image or swatch for its label, else 0. */
export function labelRoomOf(el: CanvasElement): number {
  return (el.type === "image" || el.type === "swatch") && el.title ? TITLE_LABEL_ROOM : 0;
}

const rowLabelRoom = (row: readonly CanvasElement[]) => Math.max(0, ...row.map(labelRoomOf));

/** Height over width: an image's cropped picture, else the element's own box (1 without a width). */
export function aspectOf(el: CanvasElement): number {
  if (el.type === "image") {
    const cw = el.crop ? el.crop.width : 1, ch = el.crop ? el.crop.height : 1;
    const w = el.originalWidth * cw, h = el.originalHeight * ch;
    if (w > 0 && h > 0 && Number.isFinite(w / h)) return h / w;
  }
  return el.width > 0 && el.height > 0 ? el.height / el.width : 1;
}

const overlaps = (a: CanvasElement, b: CanvasElement) =>
  a.x < b.x + b.width - OVERLAP_TOLERANCE && b.x < a.x + a.width - OVERLAP_TOLERANCE;

/**
 * Rows of the existing children: sorted by top edge (ties by list position);
 * an element joins the last row when its top is at most 2 below the top of
 * the row's first element and it overlaps none of the row horizontally by
 * more than 1. Each row is sorted by left edge.
 */
export function columnRows(column: ColumnElement, lookup: Lookup): CanvasElement[][] {
  const children = existingChildren(column, lookup).map((el, position) => ({ el, position }));
  children.sort((a, b) => a.el.y - b.el.y || a.position - b.position);
  const rows: CanvasElement[][] = [];
  for (const { el } of children) {
    const last = rows[rows.length - 1];
    if (last && el.y - last[0]!.y <= ROW_TOLERANCE && !last.some((other) => overlaps(el, other))) last.push(el);
    else rows.push([el]);
  }
  for (const row of rows) row.sort((a, b) => a.x - b.x);
  return rows;
}

export interface LayoutOptions {
  contentHeight?: ContentHeight;
  heightOverrides?: ReadonlyMap<string, number>;
  zIndex?: { ids: ReadonlySet<string>; value: number };
  /** Ids appended after the laid-out ones (missing children). */
  staleIds?: readonly string[];
  /** The column's box to lay out in, when it differs from the stored one (resizing). */
  box?: { x: number; y: number; width: number; height: number };
}

/**
 * Places the rows: slot width w = (W − (n − 1)·8)/n, each row 8 (plus its
 * label room) below the previous one. A child keeps its height when its
 * width already matches the slot, else takes w × its aspect; either way at
 * least its content height. The column's `children` follow the rows, and its
 * height grows to fit.
 */
export function layoutColumn(column: ColumnElement, rows: readonly (readonly CanvasElement[])[], options: LayoutOptions = {}): Patches {
  const box = options.box ?? column;
  const content = options.contentHeight ?? (() => 0);
  const W = innerWidth(column, box.width);
  const left = box.x + column.padding;
  let bottom = box.y + COLUMN_HEADER;
  const patches: Patches = new Map();
  const children: string[] = [];
  for (const row of rows) {
    const n = row.length;
    if (n === 0) continue;
    const w = (W - (n - 1) * COLUMN_GAP) / n;
    const top = bottom + COLUMN_GAP + rowLabelRoom(row);
    let tallest = 0;
    row.forEach((el, i) => {
      const override = options.heightOverrides?.get(el.id);
      const height = override !== undefined
        ? override
        : Math.abs(el.width - w) <= WIDTH_TOLERANCE
          ? Math.max(el.height, content(el, w))
          : Math.max(w * aspectOf(el), content(el, w));
      const patch: Record<string, unknown> = { x: left + i * (w + COLUMN_GAP), y: top, width: w, height };
      if (options.zIndex?.ids.has(el.id)) patch.zIndex = options.zIndex.value;
      patches.set(el.id, patch);
      children.push(el.id);
      tallest = Math.max(tallest, height);
    });
    bottom = top + tallest;
  }
  const columnPatch: Record<string, unknown> = { children: [...children, ...(options.staleIds ?? [])] };
  const needed = bottom - box.y + column.padding;
  if (needed > box.height) columnPatch.height = needed;
  patches.set(column.id, columnPatch);
  return patches;
}

export type Insertion = { kind: "newRow"; at: number } | { kind: "join"; row: number; index: number };

/**
 * Where one element dropped with its centre at (x, y) goes: the upper
 * quarter of a row puts it in a new row before that row; the middle joins the
 * row before the first element whose centre lies right of x, unless the
 * grown row's cells would be narrower than 88, which makes a new row after
 * it; below every row it becomes the last row.
 */
export function findColumnInsertion(column: ColumnElement, rows: readonly (readonly CanvasElement[])[], x: number, y: number): Insertion {
  const W = innerWidth(column);
  for (let r = 0; r < rows.length; r++) {
    const row = rows[r]!;
    const top = Math.min(...row.map((el) => el.y));
    const bottom = Math.max(...row.map(bottomOf));
    const band = (bottom - top) * INSERTION_BAND;
    if (y < top + band) return { kind: "newRow", at: r };
    if (y <= bottom - band) {
      const n = row.length;
      if ((W - n * COLUMN_GAP) / (n + 1) < MIN_JOINED_WIDTH) return { kind: "newRow", at: r + 1 };
      const index = row.findIndex((el) => el.x + el.width / 2 > x);
      return { kind: "join", row: r, index: index < 0 ? n : index };
    }
  }
  return { kind: "newRow", at: rows.length };
}

function mergeInto(patches: Patches, id: string, patch: ElementPatch): void {
  patches.set(id, { ...(patches.get(id) ?? {}), ...patch });
}

/**
 * Takes the dragged elements out of the columns that hold them and, with a
 * target column, into it. The target must be an unlocked column; dragged
 * elements must exist, be unlocked and not be columns. One element goes where
 * `findColumnInsertion` says (by its centre); several become rows of their
 * own at the end, lowest z-index first, all with the column's z-index + 1.
 * Without a target the elements stay where they are; their old columns close
 * up. Dragged images carry the target as `parentColumn`.
 */
export function placeIntoColumn(elements: readonly CanvasElement[], ids: readonly string[], targetId: string | null, options: { contentHeight?: ContentHeight } = {}): Patches {
  const lookup = lookupOf(elements);
  const none: Patches = new Map();
  let target: ColumnElement | null = null;
  if (targetId !== null) {
    const el = lookup(targetId);
    if (el?.type !== "column" || el.locked) return none;
    target = el;
  }
  const dragged = [...new Set(ids)]
    .map(lookup)
    .filter((el): el is CanvasElement => !!el && !el.locked && el.type !== "column");
  if (dragged.length === 0) return none;
  const draggedIds = new Set(dragged.map((el) => el.id));

  const affected: ColumnElement[] = elements.filter(
    (el): el is ColumnElement => el.type === "column" && el.children.some((id) => draggedIds.has(id)),
  );
  if (target && !affected.some((c) => c.id === target.id)) affected.push(target);

  const patches: Patches = new Map();
  for (const column of affected) {
    const rows = columnRows(column, lookup)
      .map((row) => row.filter((el) => !draggedIds.has(el.id)))
      .filter((row) => row.length > 0);
    const isTarget = column.id === target?.id;
    if (isTarget) {
      if (dragged.length === 1) {
        const el = dragged[0]!;
        const place = findColumnInsertion(column, rows, el.x + el.width / 2, el.y + el.height / 2);
        if (place.kind === "join") rows[place.row]!.splice(place.index, 0, el);
        else rows.splice(place.at, 0, [el]);
      } else {
        const byZ = dragged.map((el, i) => ({ el, i })).sort((a, b) => a.el.zIndex - b.el.zIndex || a.i - b.i);
        for (const { el } of byZ) rows.push([el]);
      }
    }
    const layout = layoutColumn(column, rows, {
      contentHeight: options.contentHeight,
      zIndex: isTarget ? { ids: draggedIds, value: column.zIndex + 1 } : undefined,
      staleIds: staleChildIds(column, lookup),
    });
    for (const [id, patch] of layout) mergeInto(patches, id, patch);
  }
  for (const el of dragged) {
    if (el.type === "image") mergeInto(patches, el.id, { parentColumn: target ? target.id : undefined });
  }
  return patches;
}

/** Where the next child goes: below the header for an empty column, else 8 below the lowest child. */
export function columnContentBottom(column: ColumnElement, lookup: Lookup): number {
  const first = column.y + COLUMN_HEADER + COLUMN_GAP;
  if (column.children.length === 0) return first;
  return Math.max(first, ...existingChildren(column, lookup).map(bottomOf)) + COLUMN_GAP;
}

/** The height the children need: max(44, lowest child bottom − column y) + padding. */
export function columnContentMinHeight(column: ColumnElement, lookup: Lookup): number {
  return Math.max(COLUMN_MIN_CONTENT, ...existingChildren(column, lookup).map((el) => bottomOf(el) - column.y)) + column.padding;
}

/** Row tops again from the header down (after a child's title label came or went); only `y` changes. */
export function realignColumnRows(column: ColumnElement, lookup: Lookup): Patches {
  const patches: Patches = new Map();
  let bottom = column.y + COLUMN_HEADER;
  for (const row of columnRows(column, lookup)) {
    const top = bottom + COLUMN_GAP + rowLabelRoom(row);
    for (const el of row) if (el.y !== top) patches.set(el.id, { y: top });
    bottom = top + Math.max(...row.map((el) => el.height));
  }
  return patches;
}

/** The column whose `children` list the id (the first one). */
export function findParentColumn(elements: readonly CanvasElement[], id: string): ColumnElement | null {
  for (const el of elements) if (el.type === "column" && el.children.includes(id)) return el;
  return null;
}

/** The heights a layout would give columns, to check them against the cap before writing. */
export function tallestPatchedHeight(patches: Patches): number {
  let tallest = 0;
  for (const patch of patches.values()) if (typeof patch.height === "number") tallest = Math.max(tallest, patch.height);
  return tallest;
}
