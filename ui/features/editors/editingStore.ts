/**
 * The editing state of the open board and the operations the editors call.
 * At most one inline editor (note, to-do, column title) is open at a time;
 * opening one replaces the other. The link and title dialogs are open while
 * their element is held here.
 *
 * Saving refuses texts the core would refuse ("<" or ">" in the fields it
 * checks): the operation answers the refusal, writes nothing and leaves the
 * editor open, so the editor can show it beside the field. Typed text is
 * never dropped on the way: an inline editor holding refused text stays
 * open (opening another editor is refused) until the text is changed or
 * explicitly discarded.
 */
import { createStore } from "zustand/vanilla";
import type { BoardDocument, ElementPatch } from "@/elements/document";
import type { CanvasElement, ElementOf, TodoItem } from "@/elements/schema";
import { clampText, TEXT_LIMITS } from "@/elements/reconstruct";
import { updateColumnTitle, updateNoteContent } from "@/elements/edit";
import { NOTE_PLACEHOLDER, TODO } from "@/canvas/text/textLayout";
import { columnContentMinHeight, findParentColumn, MAX_COLUMN_HEIGHT, realignColumnRows } from "@/features/columns/layout";
import { capElementSize, refusedText, refusedTodoItems } from "./textRules";

type Note = ElementOf<"note">;
type Todo = ElementOf<"todo">;
type Column = ElementOf<"column">;
type Link = ElementOf<"link">;
export type TitledElement = ElementOf<"image"> | ElementOf<"todo"> | ElementOf<"swatch">;

/** Text held by an inline editor that could not be saved, kept across a reload. */
export type EditorDraft =
  | { kind: "note"; elementId: string; content: string }
  | { kind: "todo"; elementId: string; items: TodoItem[] }
  | { kind: "column"; elementId: string; title: string };

export interface Point {
  x: number;
  y: number;
}

export interface EditingState {
  editingNote: Note | null;
  editContent: string;
  /**
   * Caret from the opening click, for the opened note or focused to-do item;
   * cleared when the focus moves to another item, so it applies once.
   */
  pendingCaret: number | null;
  editingTodo: Todo | null;
  editTodoContent: string;
  focusedTodoItemIndex: number;
  editingColumn: Column | null;
  editColumnTitle: string;
  editingLink: Link | null;
  editingTitle: TitledElement | null;
  editClickCanvasPos: Point | null;
  /** The core's refusal shown beside the open inline editor's field. */
  refusal: string | null;
}

// What each inline editor's closing resets; opening one closes all three.
const NOTE_CLOSED = { editingNote: null, editContent: "", pendingCaret: null, refusal: null } satisfies Partial<EditingState>;
const TODO_CLOSED = { editingTodo: null, editTodoContent: "", focusedTodoItemIndex: 0, pendingCaret: null, refusal: null } satisfies Partial<EditingState>;
const COLUMN_CLOSED = { editingColumn: null, editColumnTitle: "", refusal: null } satisfies Partial<EditingState>;
const INLINE_CLOSED = { ...NOTE_CLOSED, ...TODO_CLOSED, ...COLUMN_CLOSED } satisfies Partial<EditingState>;

const IDLE: EditingState = { ...INLINE_CLOSED, editingLink: null, editingTitle: null, editClickCanvasPos: null };

export function isEditingState(s: EditingState): boolean {
  return s.editingNote !== null || s.editingTodo !== null || s.editingColumn !== null || s.editingLink !== null || s.editingTitle !== null;
}

const TODO_TITLE_BAR = TODO.titleBar;
const newItemId = () => `item-${crypto.randomUUID()}`;
const codePoints = (text: string) => Array.from(text).length;

/** A save that the core would refuse answers its refusal; null means done. */
export type SaveResult = string | null;

export function createElementEditing(doc: BoardDocument) {
  const store = createStore<EditingState>(() => ({ ...IDLE }));
  const get = store.getState;
  const set = (patch: Partial<EditingState>) => store.setState(patch);

  const find = <T extends CanvasElement["type"]>(id: string, type: T): ElementOf<T> | undefined => {
    const el = doc.getState().elements.find((e) => e.id === id);
    return el?.type === type ? (el as ElementOf<T>) : undefined;
  };
  const editable = () => !doc.getState().readOnly;
  /** Keeps the inline editor open with the core's refusal beside its field. */
  const refuse = (refusal: string): SaveResult => {
    set({ refusal });
    return refusal;
  };

  /**
   * Writes items to the working copy and the store; while an item holds a
   * text the core refuses, only the working copy changes (the store gets the
   * list once it can be saved).
   */
  function writeItems(todo: Todo, items: TodoItem[], focus?: number): void {
    const working = { ...todo, items };
    const refusal = refusedTodoItems(items);
    set({ editingTodo: working, refusal, ...(focus !== undefined ? { focusedTodoItemIndex: focus, pendingCaret: null } : {}) });
    if (!refusal && find(todo.id, "todo")) doc.updateElement(todo.id, { items });
  }

  const actions = {
    setEditContent(content: string) {
      set({ editContent: content, refusal: null });
    },
    setEditColumnTitle(title: string) {
      set({ editColumnTitle: title, refusal: null });
    },
    setEditClickCanvasPos(point: Point | null) {
      set({ editClickCanvasPos: point });
    },
    setFocusedTodoItemIndex(index: number) {
      set({ focusedTodoItemIndex: index, pendingCaret: null });
    },

    openNote(id: string, caret: number | null = null, point: Point | null = null): boolean {
      const note = find(id, "note");
      if (!note || !editable() || !leaveInlineEditor()) return false;
      const content = note.content === NOTE_PLACEHOLDER ? "" : note.content;
      set({ ...INLINE_CLOSED, editingNote: note, editContent: content, pendingCaret: caret, editClickCanvasPos: point });
      return true;
    },
    openTodo(id: string, options: { editText?: string; focusIndex?: number; caret?: number | null; point?: Point | null } = {}): boolean {
      const todo = find(id, "todo");
      if (!todo || !editable() || !leaveInlineEditor()) return false;
      const focus = Math.min(Math.max(0, options.focusIndex ?? 0), Math.max(0, todo.items.length - 1));
      set({
        ...INLINE_CLOSED,
        editingTodo: todo,
        editTodoContent: options.editText ?? "",
        focusedTodoItemIndex: focus,
        pendingCaret: options.caret ?? null,
        editClickCanvasPos: options.point ?? null,
      });
      return true;
    },
    openColumn(id: string): boolean {
      const column = find(id, "column");
      if (!column || !editable() || !leaveInlineEditor()) return false;
      set({ ...INLINE_CLOSED, editingColumn: column, editColumnTitle: column.title });
      return true;
    },
    openLink(id: string): boolean {
      const link = find(id, "link");
      if (!link || !editable()) return false;
      set({ editingLink: link });
      return true;
    },
    openTitle(id: string): boolean {
      const el = doc.getState().elements.find((e) => e.id === id);
      if (!el || (el.type !== "image" && el.type !== "todo" && el.type !== "swatch") || !editable()) return false;
      set({ editingTitle: el });
      return true;
    },

    /** The refusal the note's typed content would meet at the core, or null. */
    noteRefusal(): string | null {
      const { editingNote, editContent } = get();
      return editingNote ? refusedText("note", "content", editContent, TEXT_LIMITS.noteContent) : null;
    },
    handleNoteSave(): SaveResult {
      const { editingNote, editContent } = get();
      if (!editingNote) return null;
      const refusal = actions.noteRefusal();
      if (refusal) return refuse(refusal);
      const current = find(editingNote.id, "note");
      if (current) updateNoteContent(doc, current.id, editContent, current.title);
      set(NOTE_CLOSED);
      return null;
    },
    handleNoteCancel() {
      set(NOTE_CLOSED);
    },

    updateTodoItem(index: number, patch: Partial<TodoItem>) {
      const todo = get().editingTodo;
      if (!todo || !todo.items[index]) return;
      const items = todo.items.map((item, i) => (i === index ? { ...item, ...patch } : item));
      set({ editingTodo: { ...todo, items }, refusal: null });
    },
    /** Adds an empty item after `index`; a list already holding the most items the core keeps gets none. */
    addTodoItemAfter(index: number): boolean {
      const todo = get().editingTodo;
      if (!todo || todo.items.length >= TEXT_LIMITS.todoItems) return false;
      const items = [...todo.items];
      items.splice(index + 1, 0, { id: newItemId(), text: "", completed: false });
      writeItems(todo, items, index + 1);
      return true;
    },
    removeTodoItem(index: number) {
      const todo = get().editingTodo;
      if (!todo || todo.items.length <= 1 || !todo.items[index]) return;
      writeItems(todo, todo.items.filter((_, i) => i !== index), Math.max(0, index - 1));
    },
    indentTodoItem(index: number) {
      shiftIndent(index, 1);
    },
    outdentTodoItem(index: number) {
      shiftIndent(index, -1);
    },
    /** Grows the to-do (store and working copy) to the editor's content height. */
    growTodo(wanted: number) {
      const todo = get().editingTodo;
      const height = capElementSize(wanted);
      if (!todo || height <= todo.height) return;
      set({ editingTodo: { ...todo, height } });
      if (find(todo.id, "todo")) actions.growElement(todo.id, height);
    },
    /**
     * Writes the taller height an editor needs. Inside a column the rows
     * below move down and the column grows, so the grown element never
     * slides under its siblings or past the column's foot.
     */
    growElement(id: string, height: number) {
      const elements = doc.getState().elements;
      const el = elements.find((e) => e.id === id);
      if (!el || height <= el.height) return;
      const patch = { height };
      const patches = new Map<string, ElementPatch>([[id, patch]]);
      // A column that would pass the height the core saves stays as it is; the element still grows.
      const columnRefusal = restackParentColumn(elements, el, patch, patches);
      doc.updateElements(columnRefusal ? new Map([[id, patch]]) : patches);
    },
    handleTodoSave(): SaveResult {
      const todo = get().editingTodo;
      if (!todo) return null;
      const current = find(todo.id, "todo");
      if (current) {
        const keep = todo.items.some((i) => i.text.trim() !== "") || (current.title ?? "").trim() !== "";
        if (keep) {
          const refusal = refusedTodoItems(todo.items);
          if (refusal) return refuse(refusal);
          const items = todo.items.slice(0, TEXT_LIMITS.todoItems).map((i) => ({ ...i, text: clampText(i.text, TEXT_LIMITS.title) }));
          doc.updateElement(todo.id, { items });
        } else {
          doc.deleteElements([todo.id]);
        }
      }
      set(TODO_CLOSED);
      return null;
    },
    handleTodoCancel() {
      set(TODO_CLOSED);
    },

    columnRefusal(): string | null {
      const { editingColumn, editColumnTitle } = get();
      return editingColumn ? refusedText("column", "title", editColumnTitle) : null;
    },
    handleColumnSave(): SaveResult {
      const { editingColumn, editColumnTitle } = get();
      if (!editingColumn) return null;
      const refusal = actions.columnRefusal();
      if (refusal) return refuse(refusal);
      updateColumnTitle(doc, editingColumn.id, editColumnTitle);
      set(COLUMN_CLOSED);
      return null;
    },
    handleColumnCancel() {
      set(COLUMN_CLOSED);
    },

    /** Stores the link dialog's fields on the link in one change. */
    handleLinkSave(link: Pick<Link, "id" | "linkType" | "label"> & Partial<Pick<Link, "targetBoardId" | "url" | "previewImageSrc">>): SaveResult {
      const refusal = refusedText("link", "label", link.label);
      if (refusal) return refusal;
      if (find(link.id, "link")) {
        doc.updateElement(link.id, {
          linkType: link.linkType,
          label: clampText(link.label, TEXT_LIMITS.title),
          targetBoardId: link.targetBoardId,
          url: link.url,
          previewImageSrc: link.previewImageSrc,
        });
      }
      set({ editingLink: null });
      return null;
    },
    handleLinkCancel() {
      set({ editingLink: null });
    },

    titleRefusal(element: CanvasElement, text: string): string | null {
      return refusedText(element.type, "title", text);
    },
    /** Sets or (for an empty text) removes the title; a to-do gains or loses its title bar in the same write. */
    handleTitleSave(elementId: string, text: string): SaveResult {
      const el = doc.getState().elements.find((e) => e.id === elementId);
      if (el && (el.type === "image" || el.type === "todo" || el.type === "swatch")) {
        const title = codePoints(text) > TEXT_LIMITS.title ? Array.from(text).slice(0, TEXT_LIMITS.title).join("") : text;
        const refusal = actions.titleRefusal(el, title);
        if (refusal) return refusal;
        const patch: Record<string, unknown> = { title: title === "" ? undefined : title };
        if (el.type === "todo" && Boolean(el.title) !== (title !== "")) patch.height = capElementSize(el.height + (title !== "" ? TODO_TITLE_BAR : -TODO_TITLE_BAR));
        const patches = new Map<string, ElementPatch>([[el.id, patch]]);
        const columnRefusal = restackParentColumn(doc.getState().elements, el, patch, patches);
        if (columnRefusal) return columnRefusal;
        doc.updateElements(patches);
      }
      set({ editingTitle: null });
      return null;
    },
    handleTitleCancel() {
      set({ editingTitle: null });
    },

    /**
     * Saves the open inline editor (before the board is switched or the page
     * goes away); answers the refusal when its text cannot be saved, in which
     * case it stays open.
     */
    commitOpenEditor(): SaveResult {
      const s = get();
      if (s.editingNote) return actions.handleNoteSave();
      if (s.editingTodo) return actions.handleTodoSave();
      if (s.editingColumn) return actions.handleColumnSave();
      return null;
    },
    /** The open inline editor with the text it holds; null when none is open. */
    openDraft(): EditorDraft | null {
      const s = get();
      if (s.editingNote) return { kind: "note", elementId: s.editingNote.id, content: s.editContent };
      if (s.editingTodo) return { kind: "todo", elementId: s.editingTodo.id, items: s.editingTodo.items };
      if (s.editingColumn) return { kind: "column", elementId: s.editingColumn.id, title: s.editColumnTitle };
      return null;
    },
    /** The inline editor holding text that cannot be saved, with that text; null when none does. */
    heldDraft(): EditorDraft | null {
      const s = get();
      const refused = s.editingNote ? actions.noteRefusal() : s.editingTodo ? refusedTodoItems(s.editingTodo.items) : actions.columnRefusal();
      return refused ? actions.openDraft() : null;
    },
    /** Reopens an inline editor on a held draft (after the page was reloaded); false when its element is gone. */
    restoreDraft(draft: EditorDraft): boolean {
      switch (draft.kind) {
        case "note":
          if (!actions.openNote(draft.elementId)) return false;
          actions.setEditContent(draft.content);
          break;
        case "todo": {
          const todo = find(draft.elementId, "todo");
          if (!todo || !actions.openTodo(draft.elementId)) return false;
          set({ editingTodo: { ...todo, items: draft.items } });
          break;
        }
        case "column":
          if (!actions.openColumn(draft.elementId)) return false;
          actions.setEditColumnTitle(draft.title);
          break;
      }
      set({ refusal: actions.noteRefusal() ?? (get().editingTodo ? refusedTodoItems(get().editingTodo!.items) : null) ?? actions.columnRefusal() });
      return true;
    },

    /** Closes every editor without writing (another board was opened). */
    closeAll() {
      set({ ...IDLE });
    },
  };

  /**
   * Before another inline editor opens: the open one is saved; while its
   * text cannot be saved it stays open and the other one does not open.
   */
  function leaveInlineEditor(): boolean {
    return actions.commitOpenEditor() === null;
  }

  function shiftIndent(index: number, by: number): void {
    const todo = get().editingTodo;
    const item = todo?.items[index];
    if (!todo || !item) return;
    const indent = Math.min(TEXT_LIMITS.maxIndent, Math.max(0, (item.indent ?? 0) + by));
    const items = todo.items.map((it, i) => (i === index ? { ...it, indent } : it));
    writeItems(todo, items);
  }

  return { store, actions, isEditing: () => isEditingState(get()) };
}


/**
 * A titled element inside a column: the column's rows move to make room for
 * the title label that came or went, and the column grows to fit, all in the
 * same batch. A column that would pass the height the core accepts refuses
 * the change with the core's message.
 */
function restackParentColumn(elements: readonly CanvasElement[], el: CanvasElement, patch: ElementPatch, batch: Map<string, ElementPatch>): string | null {
  const column = findParentColumn(elements, el.id);
  if (!column) return null;
  const changed = applyPatchLoosely(el, patch);
  const lookup = (id: string) => (id === el.id ? changed : elements.find((e) => e.id === id));
  const moves = realignColumnRows(column, lookup);
  for (const [id, move] of moves) batch.set(id, { ...(batch.get(id) ?? {}), ...move });
  const moved = (id: string) => {
    const base = lookup(id);
    const move = moves.get(id);
    return base && move ? applyPatchLoosely(base, move) : base;
  };
  const needed = columnContentMinHeight(column, moved);
  if (needed > MAX_COLUMN_HEIGHT) return `Element '${column.id}': height value ${needed} exceeds maximum of ${MAX_COLUMN_HEIGHT}`;
  if (needed > column.height) batch.set(column.id, { ...(batch.get(column.id) ?? {}), height: needed });
  return null;
}

function applyPatchLoosely(el: CanvasElement, patch: ElementPatch): CanvasElement {
  const merged: Record<string, unknown> = { ...el, ...patch };
  for (const [key, value] of Object.entries(patch)) if (value === undefined) delete merged[key];
  return merged as CanvasElement;
}
