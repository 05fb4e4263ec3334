/**
 * Editing operations on notes, swatches, columns and links, called by the
 * editors, menus and shortcuts. They change the board only through the
 * document's element operations.
 */
import type { BoardDocument } from "@/elements/document";
import { clampText, TEXT_LIMITS } from "./reconstruct";
import { isHexColor } from "@/elements/colors/colorText";
import type { CanvasElement, ElementOf } from "./schema";

function find<T extends CanvasElement["type"]>(doc: BoardDocument, id: string, type: T): ElementOf<T> | undefined {
  const el = doc.getState().elements.find((e) => e.id === id);
  return el?.type === type ? (el as ElementOf<T>) : undefined;
}

export function updateNoteContent(doc: BoardDocument, noteId: string, content: string, title?: string): void {
  if (!find(doc, noteId, "note")) throw new Error(`Note with id ${noteId} not found`);
  const patch: Record<string, unknown> = { content: clampText(content, TEXT_LIMITS.noteContent) };
  if (title !== undefined) patch.title = clampText(title, TEXT_LIMITS.noteTitleOnSave);
  doc.updateElement(noteId, patch);
}

export function updateSwatchColor(doc: BoardDocument, swatchId: string, color: string): void {
  if (!find(doc, swatchId, "swatch")) throw new Error(`Swatch with id ${swatchId} not found`);
  if (isHexColor(color)) doc.updateElement(swatchId, { color });
}

export function updateColumnTitle(doc: BoardDocument, columnId: string, title: string): void {
  if (find(doc, columnId, "column")) doc.updateElement(columnId, { title: clampText(title, TEXT_LIMITS.title) });
}

export function addChildToColumn(doc: BoardDocument, columnId: string, elementId: string): void {
  const column = find(doc, columnId, "column");
  if (!column) return;
  const patches = new Map<string, Record<string, unknown>>();
  if (!column.children.includes(elementId)) patches.set(columnId, { children: [...column.children, elementId] });
  if (find(doc, elementId, "image")) patches.set(elementId, { parentColumn: columnId });
  doc.updateElements(patches);
}

export function removeChildFromColumn(doc: BoardDocument, columnId: string, elementId: string): void {
  const column = find(doc, columnId, "column");
  if (!column) return;
  const patches = new Map<string, Record<string, unknown>>([[columnId, { children: column.children.filter((id) => id !== elementId) }]]);
  if (find(doc, elementId, "image")) patches.set(elementId, { parentColumn: undefined });
  doc.updateElements(patches);
}

export function reorderChildren(doc: BoardDocument, columnId: string, ids: readonly string[]): void {
  if (find(doc, columnId, "column")) doc.updateElement(columnId, { children: [...ids] });
}

export function updateLink(doc: BoardDocument, linkId: string, patch: Partial<ElementOf<"link">>): void {
  if (!find(doc, linkId, "link")) throw new Error(`Link with id ${linkId} not found`);
  doc.updateElement(linkId, patch);
}
