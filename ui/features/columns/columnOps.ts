/**
 * Column operations on a board document: the drop target under a drag,
 * dropping elements in, taking them out, the detach badge of images, the
 * plus button and adding new children. Every layout is written as one
 * `updateElements` through `commitColumnChanges`, which refuses a change that
 * would make an element taller than the core accepts on save.
 */
import type { BoardDocument } from "@/elements/document";
import type { CanvasElement, ColumnElement, ElementOf } from "@/elements/schema";
import { createLink, createNote, createTodo } from "@/elements/create";
import { getContentMinHeight } from "@/canvas/text/textLayout";
import { notifications } from "@/app/notifications/notifications";
import {
  MAX_COLUMN_HEIGHT, columnContentBottom, findParentColumn, lookupOf, placeIntoColumn, tallestPatchedHeight, type Patches,
} from "./layout";

export const VIEW_ONLY_TITLE = "View-Only Board";
export const VIEW_ONLY_ADD_TEXT = "You have view-only access to this shared board, so nothing was added. Ask the board owner for edit access.";
export const VIEW_ONLY_IMAGES_TEXT = "You have view-only access to this shared board, so the selected images were not added. Ask the board owner for edit access.";
export const COLUMN_FULL_TITLE = "Column is full";
export const COLUMN_FULL_TEXT = `A column can be at most ${MAX_COLUMN_HEIGHT.toLocaleString("en-US")} units high, so this change was not made. Make room in the column or use another one.`;

const PLUS_RADIUS_PX = 16;
const PLUS_INSET = 12;
const DETACH_OFFSET_PX = 12;
const DETACH_REACH_PX = 14;

const contentHeight = (el: CanvasElement, width: number) => getContentMinHeight(el, width);

/**
 * Writes column changes in one update, unless some element would end up
 * taller than the core accepts; then nothing is written and a warning says
 * why. Answers whether the change was written.
 */
export function commitColumnChanges(doc: BoardDocument, patches: Patches): boolean {
  if (patches.size === 0) return true;
  if (tallestPatchedHeight(patches) > MAX_COLUMN_HEIGHT) {
    warnColumnFull();
    return false;
  }
  doc.updateElements(patches);
  return true;
}

// A resize refused at every pointer move warns once, not once per move.
let lastFullWarning = -Infinity;
function warnColumnFull(): void {
  const now = Date.now();
  if (now - lastFullWarning < 2000) return;
  lastFullWarning = now;
  notifications.warning(COLUMN_FULL_TITLE, COLUMN_FULL_TEXT);
}

const isFinitePoint = (x: number, y: number) => Number.isFinite(x) && Number.isFinite(y);

/** The unlocked column of highest z-index whose box holds the point (later in the list wins ties). */
export function getColumnAtPosition(elements: readonly CanvasElement[], x: number, y: number): ColumnElement | null {
  if (!isFinitePoint(x, y)) return null;
  let best: ColumnElement | null = null;
  for (const el of elements) {
    if (el.type !== "column" || el.locked) continue;
    if (x < el.x || x > el.x + el.width || y < el.y || y > el.y + el.height) continue;
    if (!best || el.zIndex >= best.zIndex) best = el;
  }
  return best;
}

/** The column a drop of these elements at (x, y) would go into, or null. */
export function dropTargetFor(elements: readonly CanvasElement[], draggedIds: readonly string[], x: number, y: number): string | null {
  if (draggedIds.length === 0) return null;
  const lookup = lookupOf(elements);
  for (const id of draggedIds) {
    const el = lookup(id);
    if (draggedIds.length === 1 && !el) return null;
    if (el && (el.locked || el.type === "column")) return null;
  }
  const column = getColumnAtPosition(elements, x, y);
  if (!column || (draggedIds.length === 1 && column.id === draggedIds[0])) return null;
  return column.id;
}

/** Drops elements into a column (one by its centre, several as rows of their own). */
export function dropElementsOnColumn(doc: BoardDocument, ids: readonly string[], columnId: string): boolean {
  return commitColumnChanges(doc, placeIntoColumn(doc.getState().elements, ids, columnId, { contentHeight }));
}

export const dropElementOnColumn = (doc: BoardDocument, id: string, columnId: string) => dropElementsOnColumn(doc, [id], columnId);

/** True for an image that names a column. */
export function isElementInColumn(doc: BoardDocument, id: string): boolean {
  const el = doc.getState().elements.find((e) => e.id === id);
  return el?.type === "image" && !!el.parentColumn;
}

export function getParentColumn(doc: BoardDocument, id: string): ColumnElement | null {
  const elements = doc.getState().elements;
  const el = elements.find((e) => e.id === id);
  if (el?.type !== "image" || !el.parentColumn) return null;
  const column = elements.find((e) => e.id === el.parentColumn);
  return column?.type === "column" ? column : null;
}

/** Takes an image out of its column; it stays where it is and the column closes up. */
export function detachFromColumn(doc: BoardDocument, id: string): void {
  if (!isElementInColumn(doc, id)) return;
  commitColumnChanges(doc, placeIntoColumn(doc.getState().elements, [id], null, { contentHeight }));
}

/** Takes elements out of their columns, except where the column is locked or itself among the ids. */
export function detachElementsFromColumns(doc: BoardDocument, ids: readonly string[]): void {
  const elements = doc.getState().elements;
  const given = new Set(ids);
  const leaving = ids.filter((id) => {
    const column = findParentColumn(elements, id);
    return column !== null && !column.locked && !given.has(column.id);
  });
  if (leaving.length > 0) commitColumnChanges(doc, placeIntoColumn(elements, leaving, null, { contentHeight }));
}

/** Centre of an image's detach badge, 12 screen pixels in from its top and right edges. */
export function getDetachHandlePosition(el: CanvasElement, zoom: number): { x: number; y: number } | null {
  if (el.type !== "image" || !el.parentColumn) return null;
  return { x: el.x + el.width - DETACH_OFFSET_PX / zoom, y: el.y + DETACH_OFFSET_PX / zoom };
}

export function isClickOnDetachHandle(el: CanvasElement, x: number, y: number, zoom: number): boolean {
  const p = getDetachHandlePosition(el, zoom);
  return !!p && isFinitePoint(x, y) && Math.hypot(x - p.x, y - p.y) <= DETACH_REACH_PX / zoom;
}

/** Centre of an unlocked column's plus button, 12 above its inner bottom edge. */
export function getPlusButtonPosition(column: CanvasElement | undefined | null): { x: number; y: number } | null {
  if (column?.type !== "column" || column.locked) return null;
  return { x: column.x + column.width / 2, y: column.y + column.height - column.padding - PLUS_INSET };
}

export function isClickOnPlusButton(column: CanvasElement | undefined | null, x: number, y: number, zoom: number): boolean {
  const p = getPlusButtonPosition(column);
  return !!p && isFinitePoint(x, y) && Math.hypot(x - p.x, y - p.y) <= PLUS_RADIUS_PX / zoom;
}

/**
 * The column a pointer is over: the topmost unlocked column containing the
 * point, else an unlocked column whose plus button holds it.
 */
export function pointerColumnAt(elements: readonly CanvasElement[], x: number, y: number, zoom: number): ColumnElement | null {
  const inside = getColumnAtPosition(elements, x, y);
  if (inside) return inside;
  for (let i = elements.length - 1; i >= 0; i--) {
    const el = elements[i]!;
    if (el.type === "column" && isClickOnPlusButton(el, x, y, zoom)) return el;
  }
  return null;
}

const ADDED_HEIGHT = { note: 100, todo: 48, link: 100 } as const;
type AddedKind = keyof typeof ADDED_HEIGHT;

function columnFor(doc: BoardDocument, columnId: string): ColumnElement | null {
  const state = doc.getState();
  if (state.readOnly) {
    notifications.warning(VIEW_ONLY_TITLE, VIEW_ONLY_ADD_TEXT);
    return null;
  }
  const column = state.elements.find((e) => e.id === columnId);
  return column?.type === "column" && !column.locked ? column : null;
}

/**
 * Adds a new element as the column's last child: at the left padding, below
 * the lowest child, as wide as the inner width; the column grows to hold it.
 */
function addToColumn<K extends AddedKind>(doc: BoardDocument, columnId: string, kind: K): ElementOf<K> | null {
  const column = columnFor(doc, columnId);
  if (!column) return null;
  const lookup = lookupOf(doc.getState().elements);
  const x = column.x + column.padding;
  const y = columnContentBottom(column, lookup);
  const width = column.width - 2 * column.padding;
  const height = ADDED_HEIGHT[kind];
  const needed = y + height - column.y + column.padding;
  if (needed > MAX_COLUMN_HEIGHT) {
    warnColumnFull();
    return null;
  }
  const created = kind === "note" ? createNote(doc, x, y) : kind === "todo" ? createTodo(doc, x, y) : createLink(doc, x, y);
  const patches: Patches = new Map();
  patches.set(created.id, kind === "note" ? { width, height, colorSlotIndex: 0 } : { width, height });
  patches.set(column.id, { children: [...column.children, created.id], ...(needed > column.height ? { height: needed } : {}) });
  doc.updateElements(patches);
  return (doc.getState().elements.find((e) => e.id === created.id) ?? null) as ElementOf<K> | null;
}

export const addNoteToColumn = (doc: BoardDocument, columnId: string) => addToColumn(doc, columnId, "note");
export const addTodoToColumn = (doc: BoardDocument, columnId: string) => addToColumn(doc, columnId, "todo");
export const addLinkToColumn = (doc: BoardDocument, columnId: string) => addToColumn(doc, columnId, "link");

/** Where the next picked image for a column lands (recomputed before each file). */
export function nextImagePositionInColumn(doc: BoardDocument, columnId: string): { x: number; y: number } | null {
  const column = doc.getState().elements.find((e) => e.id === columnId);
  if (column?.type !== "column") return null;
  return { x: column.x + column.padding, y: columnContentBottom(column, lookupOf(doc.getState().elements)) };
}
