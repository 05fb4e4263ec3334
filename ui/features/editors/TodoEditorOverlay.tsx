/**
 * The inline to-do editor: one text area per item, laid over the to-do's
 * rows. Typing changes the working copy only; structure changes (new,
 * removed, indented items) reach the board at once; leaving saves.
 */
import { useEffect, useLayoutEffect, useMemo, useRef, type KeyboardEvent } from "react";
import { defaultTodoMeasurer, getTodoEditorLayout, TODO } from "@/canvas/text/textLayout";
import type { TodoItem } from "@/elements/schema";
import { useAppStore } from "@/app/store/appStore";
import { CANVAS_THEME_COLORS } from "@/canvas/render/theme";
import { activeSlotPalettes, resolveElementColors } from "@/elements/colors/resolve";
import { editing, useEditingState } from "./editing";
import { useScreenRect } from "./screenRect";
import { refusedTodoItems } from "./textRules";
import { RefusalNotice } from "./RefusalNotice";

const ITEM_LEFT = TODO.padding + TODO.checkbox + TODO.padding;

export function todoItemLabel(index: number, item: Pick<TodoItem, "completed" | "indent">): string {
  let label = `Todo item ${index + 1}`;
  if (item.completed) label += " (completed)";
  if (item.indent) label += ` (indented level ${item.indent})`;
  return label;
}

export function TodoEditorOverlay() {
  const todo = useEditingState((s) => s.editingTodo);
  const focused = useEditingState((s) => s.focusedTodoItemIndex);
  const savedRefusal = useEditingState((s) => s.refusal);
  const rect = useScreenRect(todo);
  const theme = useAppStore((s) => s.theme);
  const container = useRef<HTMLDivElement>(null);
  const measure = useMemo(() => defaultTodoMeasurer(), []);
  const layout = useMemo(() => getTodoEditorLayout(todo, measure), [todo, measure]);

  const total = layout?.totalContentHeight ?? 0;
  useEffect(() => {
    if (todo && total > todo.height) editing.actions.growTodo(total);
  }, [todo, total]);

  const itemCount = todo?.items.length ?? 0;
  useLayoutEffect(() => {
    const area = container.current?.querySelectorAll("textarea")[focused];
    if (!area) return;
    if (document.activeElement !== area) area.focus();
    const caret = editing.store.getState().pendingCaret;
    if (caret !== null) area.setSelectionRange(caret, caret);
  }, [todo?.id, focused, itemCount]);

  if (!todo || !rect || !layout) return null;
  const z = rect.zoom;
  const refusal = refusedTodoItems(todo.items) ?? savedRefusal;
  const themeColors = CANVAS_THEME_COLORS[theme];
  const textColor = resolveElementColors(todo, activeSlotPalettes().todo, theme, { background: themeColors.surface, text: themeColors.textPrimary }).text;

  const onKeyDown = (index: number) => (e: KeyboardEvent<HTMLTextAreaElement>) => {
    const area = e.currentTarget;
    const atStart = area.selectionStart === 0 && area.selectionEnd === 0;
    const atEnd = area.selectionStart === area.value.length;
    const act = (fn: () => void) => {
      e.preventDefault();
      e.stopPropagation();
      fn();
    };
    if (e.key === "Enter" && !e.shiftKey) act(() => editing.actions.addTodoItemAfter(index));
    else if (e.key === "Backspace" && area.value === "" && atStart) act(() => editing.actions.removeTodoItem(index));
    else if (e.key === "Tab") act(() => (e.shiftKey ? editing.actions.outdentTodoItem(index) : editing.actions.indentTodoItem(index)));
    else if (e.key === "ArrowDown" && atEnd && index < todo.items.length - 1) act(() => editing.actions.setFocusedTodoItemIndex(index + 1));
    else if (e.key === "ArrowUp" && atStart && index > 0) act(() => editing.actions.setFocusedTodoItemIndex(index - 1));
    else if (e.key === "Escape") act(() => editing.actions.handleTodoSave());
  };
  const onBlur = (e: React.FocusEvent<HTMLTextAreaElement>) => {
    const next = e.relatedTarget as Node | null;
    if (next && container.current?.contains(next)) return;
    if (editing.store.getState().editingTodo?.id === todo.id) editing.actions.handleTodoSave();
  };

  return (
    <div ref={container} data-testid="todo-editor" className="pointer-events-none absolute inset-0 z-10">
      {todo.items.map((item, index) => {
        const indent = item.indent ?? 0;
        return (
          <textarea
            key={item.id}
            aria-label={todoItemLabel(index, item)}
            value={item.text}
            rows={1}
            onFocus={() => {
              if (editing.store.getState().focusedTodoItemIndex !== index) editing.actions.setFocusedTodoItemIndex(index);
            }}
            onChange={(e) => editing.actions.updateTodoItem(index, { text: e.target.value })}
            onKeyDown={onKeyDown(index)}
            onBlur={onBlur}
            className="pointer-events-auto absolute resize-none overflow-hidden border-0 bg-transparent p-0 outline-none"
            style={{
              left: rect.left + (ITEM_LEFT + TODO.indent * indent) * z,
              top: rect.top + layout.itemYPositions[index]! * z,
              width: (layout.inputWidth - TODO.indent * indent) * z,
              height: layout.itemHeights[index]! * z,
              fontFamily: "Inter, sans-serif",
              fontSize: 16 * z,
              lineHeight: `${TODO.lineHeight * z}px`,
              color: textColor,
            }}
          />
        );
      })}
      {refusal && <RefusalNotice refusal={refusal} onDiscard={() => editing.actions.handleTodoCancel()} anchor={rect} />}
    </div>
  );
}
