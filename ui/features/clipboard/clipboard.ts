/**
 * The in-app element clipboard: copy, cut and paste of board elements.
 *
 * Copy stores the selected elements under `plixta-clipboard` and puts their
 * Markdown on the system clipboard (not awaited; a failure is only logged);
 * duplicate stores them the same way but leaves the system clipboard alone.
 * Every paste from the in-app entry moves the copies one grid step further
 * than the last, so repeated pastes cascade until the next copy or cut.
 * A stored entry that does not parse or fails the element check is removed,
 * so later pastes do not trip over it.
 */
import type { CanvasElement } from "@/elements/schema";
import type { GridSettings } from "@/elements/document";
import { elementsToMarkdown } from "./markdown";
import { CLIPBOARD_STORAGE_KEY, readClipboardPayload, serializeClipboardPayload } from "./payload";
import { remapPastedElements, type PasteOffset } from "./remap";

export const CLIPBOARD_SIZE_LIMIT_CHARS = 5_242_880;
const CLIPBOARD_SIZE_LIMIT_MB = 5;
const DEFAULT_GRID_STEP = 20;

export interface Point {
  x: number;
  y: number;
}

export interface ClipboardBoard {
  getElements(): readonly CanvasElement[];
  getSelectedIds(): readonly string[];
  addElement(element: CanvasElement): void;
  deleteElements(ids: readonly string[]): void;
  selectElements(ids: readonly string[]): void;
  getBoardId(): string | null;
  getGrid(): GridSettings;
  /** The world point at the centre of the view. */
  getViewCentre(): Point;
}

export interface ClipboardOptions {
  storage: Pick<Storage, "getItem" | "setItem" | "removeItem">;
  generateId(): string;
  writeToSystemClipboard(text: string): Promise<void>;
  /** Told the payload's size and the limit in MiB (two decimals); the payload is stored all the same. */
  onSizeWarning(sizeMb: string, limitMb: number): void;
  /** Imports an image found on the system clipboard at `position`; answers whether there was one. */
  tryPasteSystemImage?(position: Point): Promise<boolean>;
}

export function gridStep(grid: GridSettings): number {
  return grid.enabled && Number.isFinite(grid.size) && grid.size > 0 ? grid.size : DEFAULT_GRID_STEP;
}

/** The offset that puts the top-left of the pasted elements' boxes at `position`. */
function offsetTo(position: Point, copies: readonly CanvasElement[]): PasteOffset {
  const left = Math.min(...copies.map((el) => el.x));
  const top = Math.min(...copies.map((el) => el.y));
  return { dx: position.x - left, dy: position.y - top };
}

export function createClipboard(board: ClipboardBoard, options: ClipboardOptions) {
  let pasteOffset = 0;

  /** Stores the payload; `toSystem` also puts the Markdown copy on the system clipboard. */
  function store(elements: readonly CanvasElement[], toSystem = true): void {
    const text = serializeClipboardPayload(board.getBoardId(), elements);
    if (text.length > CLIPBOARD_SIZE_LIMIT_CHARS) {
      options.onSizeWarning((text.length / 1_048_576).toFixed(2), CLIPBOARD_SIZE_LIMIT_MB);
    }
    // A refusal (the storage quota) ends the copy here, before anything else happens.
    options.storage.setItem(CLIPBOARD_STORAGE_KEY, text);
    const markdown = toSystem ? elementsToMarkdown(elements) : "";
    if (toSystem && markdown !== "") options.writeToSystemClipboard(markdown).catch(() => undefined);
    pasteOffset = 0;
  }

  function selected(): CanvasElement[] {
    const ids = new Set(board.getSelectedIds());
    return board.getElements().filter((el) => ids.has(el.id));
  }

  async function copyToClipboard(): Promise<void> {
    const elements = selected();
    if (elements.length > 0) store(elements);
  }

  async function cutToClipboard(): Promise<void> {
    const elements = selected().filter((el) => el.locked !== true);
    if (elements.length === 0) return;
    store(elements);
    board.deleteElements(elements.map((el) => el.id));
  }

  /** Pastes from the in-app entry; answers false when nothing could be pasted. */
  function pasteStored(position: Point | undefined): boolean {
    let text: string | null;
    try {
      text = options.storage.getItem(CLIPBOARD_STORAGE_KEY);
    } catch {
      return false;
    }
    if (text === null) return false;
    try {
      const { elements: copies } = readClipboardPayload(text);
      if (copies.length === 0) return false;
      let offset: PasteOffset;
      if (position) {
        offset = offsetTo(position, copies);
      } else {
        pasteOffset += gridStep(board.getGrid());
        offset = { dx: pasteOffset, dy: pasteOffset };
      }
      const pasted = remapPastedElements(copies, board.getElements(), offset, options.generateId);
      for (const element of pasted) board.addElement(element);
      board.selectElements(pasted.map((el) => el.id));
      return true;
    } catch {
      // Unreadable or refused by the element check: drop it; whatever was added stays.
      options.storage.removeItem(CLIPBOARD_STORAGE_KEY);
      return false;
    }
  }

  /**
   * Pastes an image from the system clipboard when there is one, else the
   * in-app entry. `position` is where an image lands (default: the view
   * centre) and where the pasted elements' top-left goes (default: the
   * cascading offset from their copies).
   */
  async function pasteFromClipboard(position?: Point): Promise<void> {
    if (options.tryPasteSystemImage) {
      try {
        if (await options.tryPasteSystemImage(position ?? board.getViewCentre())) return;
      } catch {
        // A failed read or conversion goes on with the in-app entry.
      }
    }
    pasteStored(position);
  }

  /**
   * Copy then paste of the in-app entry only, so an image on the system
   * clipboard never stands in for the copies, and what the user copied in
   * another application stays on the system clipboard.
   */
  async function duplicateSelection(): Promise<void> {
    const elements = selected();
    if (elements.length === 0) return;
    store(elements, false);
    pasteStored(undefined);
  }

  function hasClipboardContent(): boolean {
    try {
      return options.storage.getItem(CLIPBOARD_STORAGE_KEY) !== null;
    } catch {
      return false;
    }
  }

  return { copyToClipboard, cutToClipboard, pasteFromClipboard, duplicateSelection, hasClipboardContent };
}

