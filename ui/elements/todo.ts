/**
 * To-do list operations. Each reads the document's current list and writes
 * only through its element operations; an operation on a missing to-do does
 * nothing.
 */
import type { BoardDocument } from "@/elements/document";
import { clampText, TEXT_LIMITS } from "./reconstruct";
import type { ElementOf, TodoItem } from "./schema";

type Todo = ElementOf<"todo">;

/** Height for n items: max(48, title + 24 + 24n + 8(n − 1)), n at least 1. */
export function calculateTodoHeight(itemCount: number, hasTitle: boolean): number {
  const n = Math.max(1, itemCount);
  return Math.max(48, (hasTitle ? 28 : 0) + 24 + 24 * n + 8 * (n - 1));
}

const newItemId = (): string => crypto.randomUUID();

function findTodo(doc: BoardDocument, id: string): Todo | undefined {
  const el = doc.getState().elements.find((e) => e.id === id);
  return el?.type === "todo" ? el : undefined;
}

function setItems(doc: BoardDocument, todo: Todo, items: TodoItem[], resize: boolean): void {
  if (resize && items.length === 0) {
    doc.deleteElements([todo.id]);
    return;
  }
  const patch: Record<string, unknown> = { items };
  if (resize) patch.height = calculateTodoHeight(items.length, Boolean(todo.title));
  doc.updateElement(todo.id, patch);
}

export function addTodoItem(doc: BoardDocument, todoId: string, text = ""): string | undefined {
  const todo = findTodo(doc, todoId);
  if (!todo || todo.items.length >= TEXT_LIMITS.todoItems) return undefined;
  const item = { id: newItemId(), text: clampText(text, TEXT_LIMITS.title), completed: false };
  setItems(doc, todo, [...todo.items, item], true);
  return item.id;
}

export function updateTodoItem(doc: BoardDocument, todoId: string, itemId: string, text: string): void {
  const todo = findTodo(doc, todoId);
  if (!todo) return;
  setItems(doc, todo, todo.items.map((i) => (i.id === itemId ? { ...i, text: clampText(text, TEXT_LIMITS.title) } : i)), false);
}

export function setTodoItemsFromText(doc: BoardDocument, todoId: string, text: string): void {
  const todo = findTodo(doc, todoId);
  if (!todo) return;
  const lines = clampText(text, TEXT_LIMITS.noteContent).split(/\r?\n/).filter((l) => l.trim() !== "").slice(0, TEXT_LIMITS.todoItems);
  const items: TodoItem[] = lines.map((line, i) => {
    const current = todo.items[i];
    return { id: current?.id ?? newItemId(), text: clampText(line, TEXT_LIMITS.title), completed: current?.completed ?? false };
  });
  if (items.length === 0) items.push({ id: todo.items[0]?.id ?? newItemId(), text: "", completed: false });
  setItems(doc, todo, items, true);
}

export function toggleTodoItem(doc: BoardDocument, todoId: string, itemId: string): void {
  const todo = findTodo(doc, todoId);
  if (!todo) return;
  setItems(doc, todo, todo.items.map((i) => (i.id === itemId ? { ...i, completed: !i.completed } : i)), false);
}

export function removeTodoItem(doc: BoardDocument, todoId: string, itemId: string): void {
  const todo = findTodo(doc, todoId);
  if (!todo) return;
  setItems(doc, todo, todo.items.filter((i) => i.id !== itemId), true);
}

export function clearCompletedItems(doc: BoardDocument, todoId: string): void {
  const todo = findTodo(doc, todoId);
  if (!todo) return;
  const open = todo.items.filter((i) => !i.completed);
  if (open.length === todo.items.length && todo.items.length > 0) return;
  setItems(doc, todo, open, true);
}

export function clearAllCompletedTodos(doc: BoardDocument): void {
  const ids = doc.getState().elements
    .filter((e): e is Todo => e.type === "todo" && e.items.length > 0 && e.items.every((i) => i.completed))
    .map((e) => e.id);
  if (ids.length) doc.deleteElements(ids);
}

function shiftIndent(doc: BoardDocument, todoId: string, itemId: string, by: number): void {
  const todo = findTodo(doc, todoId);
  if (!todo) return;
  setItems(doc, todo, todo.items.map((i) =>
    i.id === itemId ? { ...i, indent: Math.min(TEXT_LIMITS.maxIndent, Math.max(0, (i.indent ?? 0) + by)) } : i), false);
}

export const indentTodoItem = (doc: BoardDocument, todoId: string, itemId: string) => shiftIndent(doc, todoId, itemId, 1);
export const outdentTodoItem = (doc: BoardDocument, todoId: string, itemId: string) => shiftIndent(doc, todoId, itemId, -1);

export function reorderTodoItems(doc: BoardDocument, todoId: string, from: number, to: number): void {
  const todo = findTodo(doc, todoId);
  const n = todo?.items.length ?? 0;
  if (!todo || from === to || from < 0 || to < 0 || from >= n || to >= n) return;
  const items = [...todo.items];
  const [moved] = items.splice(from, 1);
  items.splice(to, 0, moved!);
  setItems(doc, todo, items, false);
}

export function areAllItemsCompleted(doc: BoardDocument, todoId: string): boolean {
  const todo = findTodo(doc, todoId);
  return !!todo && todo.items.length > 0 && todo.items.every((i) => i.completed);
}

export function getCompletedItemCount(doc: BoardDocument, todoId: string): number {
  return findTodo(doc, todoId)?.items.filter((i) => i.completed).length ?? 0;
}
