// The in-app element clipboard and the paste handler of the board page.
import type { BoardPageExtension } from "@/boards/page/extensions";
import { appClipboard } from "./appClipboard";
import { ClipboardPasteListener } from "./ClipboardPasteListener";

export { elementsToMarkdown } from "./markdown";
export { CLIPBOARD_STORAGE_KEY } from "./payload";

export const clipboardExtension: BoardPageExtension = { id: "clipboard", Overlay: ClipboardPasteListener };

export const copyToClipboard = (): Promise<void> => appClipboard.copyToClipboard();
export const cutToClipboard = (): Promise<void> => appClipboard.cutToClipboard();
export const pasteFromClipboard = (position?: { x: number; y: number }): Promise<void> => appClipboard.pasteFromClipboard(position);
export const hasAppClipboard = (): boolean => appClipboard.hasClipboardContent();
/** Copy then paste of the in-app entry, never an image from the system clipboard. */
export const duplicateSelection = (): Promise<void> => appClipboard.duplicateSelection();
