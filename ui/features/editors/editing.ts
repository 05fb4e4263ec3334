/**
 * The window's editing state, bound to the open board, and the public ways
 * to open an editor.
 */
import { useStore } from "zustand";
import { boardStore } from "@/boards/store/boardStore";
import { defaultTodoMeasurer, NOTE_PLACEHOLDER, type Measurer } from "@/canvas/text/textLayout";
import { createElementEditing, type EditingState, type Point } from "./editingStore";
import { noteCaretAt, todoCaretAt } from "./caret";

export const editing = createElementEditing(boardStore.document);

/** Editors belong to the board they were opened on: closes them whenever a board loads; answers the stop function. */
export function closeEditorsOnBoardLoad(): () => void {
  return boardStore.store.subscribe((state, previous) => {
    if (state.boardLoadGeneration !== previous.boardLoadGeneration) editing.actions.closeAll();
  });
}

let measurer: Measurer | null = null;
const measure: Measurer = (text) => (measurer ??= defaultTodoMeasurer())(text);

const findElement = (id: string) => boardStore.document.getState().elements.find((e) => e.id === id);

/** Opens the note editor; a click point puts the caret at the clicked character. */
export function openNoteEditor(id: string, clickPoint?: Point): void {
  const note = findElement(id);
  if (note?.type !== "note") return;
  const content = note.content === NOTE_PLACEHOLDER ? "" : note.content;
  const caret = clickPoint ? noteCaretAt(note, content, clickPoint, measure) : content.length;
  editing.actions.openNote(id, caret, clickPoint ?? null);
}

/** Opens the inline to-do editor with one item focused. */
export function openTodoEditor(id: string, options: { editText?: string; focusIndex?: number } = {}): void {
  editing.actions.openTodo(id, options);
}

/** Opens the to-do editor on the item under a world point, the caret at the clicked character. */
export function openTodoEditorAt(id: string, point: Point): void {
  const todo = findElement(id);
  if (todo?.type !== "todo") return;
  const { index, caret } = todoCaretAt(todo, point, measure);
  editing.actions.openTodo(id, { focusIndex: index, caret, point });
}

export function openColumnTitleEditor(id: string): void {
  editing.actions.openColumn(id);
}

export function openTitleEditor(id: string): void {
  editing.actions.openTitle(id);
}

export function isEditing(): boolean {
  return editing.isEditing();
}

export function useEditingState<T>(selector: (state: EditingState) => T): T {
  return useStore(editing.store, selector);
}

/** The editing state with its operations. */
export function useElementEditing(): EditingState & typeof editing.actions {
  const state = useStore(editing.store);
  return { ...state, ...editing.actions };
}
