/**
 * The in-app clipboard entry: compact JSON {v: 1, boardId, elements} in the
 * window's session storage, so it lasts until the window closes.
 */
import { parseElements, type CanvasElement } from "@/elements/schema";

export const CLIPBOARD_STORAGE_KEY = "plixta-clipboard";
export const CLIPBOARD_PAYLOAD_VERSION = 1;

export interface ClipboardPayload {
  boardId: string | null;
  elements: CanvasElement[];
}

export function serializeClipboardPayload(boardId: string | null, elements: readonly CanvasElement[]): string {
  return JSON.stringify({ v: CLIPBOARD_PAYLOAD_VERSION, boardId, elements });
}

/**
 * Reads a stored entry. A bare list is taken as the elements; any other value
 * whose `v` is not 1 is taken as the element list itself and so fails the
 * element check. Throws a SyntaxError for text that is not JSON and an
 * ElementValidationError for elements that fail the check.
 */
export function readClipboardPayload(text: string): ClipboardPayload {
  const value: unknown = JSON.parse(text);
  if (Array.isArray(value)) return { boardId: null, elements: parseElements(value) };
  const record = value !== null && typeof value === "object" ? (value as Record<string, unknown>) : null;
  if (record?.v !== CLIPBOARD_PAYLOAD_VERSION) return { boardId: null, elements: parseElements(value) };
  const boardId = typeof record.boardId === "string" ? record.boardId : null;
  return { boardId, elements: parseElements(record.elements) };
}
