// Element editors: the editing state, the note, to-do, column-title and
// title editors, how editing starts from the canvas, and the note drawer.
import type { BoardPageExtension } from "@/boards/page/extensions";
import { boardStore } from "@/boards/store/boardStore";
import { createTodoItemDragTool } from "@/canvas/tools/todoItemDragTool";
import { startColorPicking } from "@/features/swatches/swatchState";
import { followLink } from "@/features/links/followLink";
import { editing, openColumnTitleEditor, openNoteEditor, openTodoEditor, openTodoEditorAt, useEditingState } from "./editing";
import { EditorsOverlay } from "./EditorsOverlay";
export { drawRichNote } from "./noteDrawing";
import { handleCanvasDoubleClick, handleEditElement, type EditorOpeners } from "./startEditing";

const openers: EditorOpeners = {
  openNote: openNoteEditor,
  openTodoAt: openTodoEditorAt,
  openTodo: openTodoEditor,
  openColumnTitle: openColumnTitleEditor,
  startColorPicking,
  followLink: (id) => void followLink(id),
};

const onDoubleClick = (world: { x: number; y: number }, element: Parameters<typeof handleCanvasDoubleClick>[3]) => {
  editing.actions.setEditClickCanvasPos(world);
  handleCanvasDoubleClick(boardStore.document, openers, world, element);
};
const onEditElement = (id: string) => handleEditElement(boardStore.document, openers, id);

// A to-do's items are reordered in place by their drag handles.
const todoItemDrag = createTodoItemDragTool(boardStore.document);
const tools = [todoItemDrag];
const overlayState = () => ({ todoDrag: todoItemDrag.overlay() });

export const editorsExtension: BoardPageExtension = {
  id: "editors",
  useCanvasProps: () => {
    const editingTodoId = useEditingState((s) => s.editingTodo?.id ?? null);
    const editingColumnId = useEditingState((s) => s.editingColumn?.id ?? null);
    return { onDoubleClick, onEditElement, editingTodoId, editingColumnId, tools, overlayState };
  },
  Overlay: EditorsOverlay,
};

export {
  editing,
  openNoteEditor,
  openTodoEditor,
  openColumnTitleEditor,
  openTitleEditor,
  isEditing,
  useElementEditing,
  useEditingState,
} from "./editing";
export { refusedText } from "./textRules";
