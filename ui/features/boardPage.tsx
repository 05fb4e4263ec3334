// The board page with its editing features: the one place that lists the
// features' board-page extensions, in order. Tools are offered to the
// pointer in this order, callbacks run in it and overlays stack in it.
// This module arrives in a chunk of its own after the first paint.
import { BoardPage } from "@/boards/page/BoardPage";
import type { BoardPageExtension } from "@/boards/page/extensions";
import { boardFileImport, imageCacheExtension, imageCropExtension, imageImportExtension } from "./images";
import { clipboardExtension } from "./clipboard";
import { connectorsExtension } from "./connectors";
import { editorsExtension } from "./editors";
import { linksExtension } from "./links";
import { palettesExtension } from "./palettes";
import { swatchesExtension } from "./swatches";
import { columnsExtension } from "./columns";
import { contextMenuExtension } from "./context-menu";
import { boardRenderers } from "./boardRenderers";

export const boardPageExtensions: readonly BoardPageExtension[] = [
  imageCacheExtension,
  clipboardExtension,
  connectorsExtension,
  imageImportExtension,
  editorsExtension,
  linksExtension,
  palettesExtension,
  swatchesExtension,
  columnsExtension,
  contextMenuExtension,
  imageCropExtension,
];

export function BoardPageWithFeatures() {
  return <BoardPage extensions={boardPageExtensions} fileImport={boardFileImport} renderers={boardRenderers} />;
}

export { installRichNoteLayout } from "./editors";
export { BoardToolbar } from "./toolbar";
export { ShortcutsHelpDialog, installKeyboardShortcuts } from "./shortcuts";
