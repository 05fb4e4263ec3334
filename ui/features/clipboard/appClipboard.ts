/**
 * The window's clipboard, bound to the board store, the session storage, the
 * clipboard adapter of the page and the image import.
 */
import type { ClipboardAdapter } from "@/app/platform/adapters/types";
import { createLogger } from "@/app/platform/logger";
import { boardStore } from "@/boards/store/boardStore";
import { newId } from "@/elements/create";
import { activeImageImport, importImageFiles } from "@/images/import";
import { createClipboard } from "./clipboard";
import { createSystemImagePaster } from "./systemImage";

const log = createLogger({ module: "useClipboard" });

let adapter: ClipboardAdapter | null = null;

/** The board page hands over the adapter of its `AdapterProvider` while it is shown. */
export function bindClipboardAdapter(next: ClipboardAdapter | null): void {
  adapter = next;
}

function boundAdapter(): ClipboardAdapter {
  if (!adapter) throw new Error("No clipboard adapter is bound");
  return adapter;
}

const state = () => boardStore.store.getState();
const pasteSystemImage = createSystemImagePaster(boundAdapter, importImageFiles);

export const viewCentre = () => ({ x: state().viewport.panX, y: state().viewport.panY });

export const appClipboard = createClipboard(
  {
    getElements: () => state().elements,
    getSelectedIds: () => state().selectedIds,
    addElement: (element) => boardStore.actions.addElement(element),
    deleteElements: (ids) => boardStore.actions.deleteElements(ids),
    selectElements: (ids) => boardStore.actions.selectElements(ids),
    getBoardId: () => state().currentBoard?.id ?? null,
    getGrid: () => state().grid,
    getViewCentre: viewCentre,
  },
  {
    storage: {
      getItem: (key) => window.sessionStorage.getItem(key),
      setItem: (key, value) => window.sessionStorage.setItem(key, value),
      removeItem: (key) => window.sessionStorage.removeItem(key),
    },
    generateId: newId,
    writeToSystemClipboard: async (text) => {
      try {
        await boundAdapter().writeText(text);
      } catch (error) {
        log.warn("Failed to write to system clipboard", error);
      }
    },
    onSizeWarning: (size, limit) => log.warn(`Clipboard data exceeds size limit: ${size}MB > ${limit}MB`),
    // Only while the board page's image import is in place; else the in-app entry is pasted.
    tryPasteSystemImage: async (position) => activeImageImport() !== null && pasteSystemImage(position),
  },
);
