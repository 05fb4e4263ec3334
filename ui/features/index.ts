// Every canvas feature, loaded once: each feature folder registers its board
// page extension when its index loads, and the action registry gets the
// feature functions it calls through `provideActionServices`.
import { provideActionServices } from "./actions";
import * as clipboard from "./clipboard";
import * as history from "./history";
import * as arrange from "./arrange";
import * as connectors from "./connectors";
import * as editors from "./editors";
import * as links from "./links";
import * as palettes from "@/elements/colors/resolve";
import "./palettes";
import * as swatches from "./swatches";
import "./columns";
import { importImageFiles, isSupportedImageFile } from "@/images/import";
import { requestBoardRename } from "@/boards/tree/renameRequest";
import "./shortcuts";
import "./toolbar";
import "./context-menu";
import "@/features/images";

provideActionServices({
  copyToClipboard: clipboard.copyToClipboard,
  cutToClipboard: clipboard.cutToClipboard,
  pasteFromClipboard: clipboard.pasteFromClipboard,
  hasAppClipboard: clipboard.hasAppClipboard,
  duplicateSelection: clipboard.duplicateSelection,
  undo: history.undo,
  redo: history.redo,
  canUndo: history.canUndo,
  canRedo: history.canRedo,
  isArrangeable: arrange.isArrangeable,
  countArrangeable: arrange.countArrangeable,
  switchConnectorLineType: connectors.switchConnectorLineType,
  openNoteEditor: editors.openNoteEditor,
  openTodoEditor: editors.openTodoEditor,
  openColumnTitleEditor: editors.openColumnTitleEditor,
  openTitleEditor: editors.openTitleEditor,
  isEditing: editors.isEditing,
  openLinkEditor: links.openLinkEditor,
  followLink: links.followLink,
  contextMenuSlotColors: palettes.contextMenuSlotColors,
  openHexColorEditor: swatches.openHexColorEditor,
  startColorPicking: swatches.startColorPicking,
  importImageFiles,
  isSupportedImageFile,
  startBoardRename: requestBoardRename,
});
