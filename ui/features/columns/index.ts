// Columns: layout of their children, taking elements in and out, the plus
// button with its add menu, the detach badge and the resize rules.
import type { BoardPageExtension } from "@/boards/page/extensions";
import { boardStore } from "@/boards/store/boardStore";
import { ColumnAddMenu } from "./ColumnAddMenu";
import { columnHover, createColumnResizeHook, createColumnTool } from "./columnTool";
import { columnMinWidth } from "./resizeRules";

const columnRules = { columnMinWidth, columnResize: createColumnResizeHook() };

const tools = [createColumnTool(boardStore.document)];

const overlayState = () => {
  const s = columnHover.getState();
  return {
    dropTargetColumnId: s.dropTargetColumnId,
    detachHoverId: s.detachHoverId,
    pointerColumnId: s.pointerColumnId,
    hoveredPlusColumnId: s.hoveredPlusColumnId,
  };
};

export const columnsExtension: BoardPageExtension = {
  id: "columns",
  // The frame reads the hover state itself; pointer moves already ask for a frame.
  useCanvasProps: () => ({ tools, overlayState, columnRules }),
  Overlay: ColumnAddMenu,
};

export {
  MAX_COLUMN_HEIGHT, COLUMN_HEADER, COLUMN_GAP, TITLE_LABEL_ROOM,
  columnRows, layoutColumn, findColumnInsertion, placeIntoColumn, columnContentBottom, columnContentMinHeight, realignColumnRows,
  findParentColumn, existingChildren, lookupOf,
} from "./layout";
export {
  commitColumnChanges, getColumnAtPosition, dropElementOnColumn, dropElementsOnColumn, isElementInColumn, getParentColumn, detachFromColumn,
  detachElementsFromColumns, getDetachHandlePosition, isClickOnDetachHandle, getPlusButtonPosition, isClickOnPlusButton,
  addNoteToColumn, addTodoToColumn, addLinkToColumn, COLUMN_FULL_TITLE, COLUMN_FULL_TEXT,
} from "./columnOps";
export { getAddElementMenuItems, openImagePickerForColumn } from "./ColumnAddMenu";
export { columnHover, openColumnAddMenu, closeColumnAddMenu } from "./columnTool";
export { columnMinWidth, resizeColumn, resizeColumnChild } from "./resizeRules";
