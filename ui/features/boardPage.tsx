// The board page with its editing features: the one place that lists the
// features' board-page extensions, in order. Tools are offered to the
// pointer in this order, callbacks run in it and overlays stack in it.
// This module arrives in a chunk of its own after the first paint. While the
// page is mounted it records the undo history, handles arrange requests and
// closes editors when another board loads.
import { useEffect } from "react";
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
import { startBoardHistory } from "./history";
import { listenForArrange } from "./arrange";
import { closeEditorsOnBoardLoad } from "./editors/editing";
import { tipsExtension } from "@/chrome/tips";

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
  tipsExtension,
];

/** Starts what the board page runs while it is mounted; answers the function that stops it all. */
export function startBoardPageServices(): () => void {
  const stops = [startBoardHistory(), listenForArrange(), closeEditorsOnBoardLoad()];
  return () => {
    for (const stop of stops.reverse()) stop();
  };
}

export function BoardPageWithFeatures() {
  useEffect(startBoardPageServices, []);
  return <BoardPage extensions={boardPageExtensions} fileImport={boardFileImport} renderers={boardRenderers} />;
}

export { BoardToolbar } from "./toolbar";
export { ShortcutsHelpDialog, installKeyboardShortcuts } from "./shortcuts";
