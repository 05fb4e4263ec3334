/**
 * Where the caret goes when an editor is opened by a click: the character
 * under the clicked point of the text as the editor wraps it.
 */
import { getTodoEditorLayout, wrapLines, TODO, type Measurer } from "@/canvas/text/textLayout";
import type { ElementOf } from "@/elements/schema";

/** The caret offset for a point (x, y) relative to the text's top-left. */
export function caretFromPoint(text: string, maxWidth: number, lineHeight: number, x: number, y: number, measure: Measurer): number {
  if (text === "") return 0;
  const lines = wrapLines(text, Math.max(1, maxWidth), measure);
  if (lines.length === 0) return 0;
  const index = Math.min(lines.length - 1, Math.max(0, Math.floor(y / lineHeight)));
  // Find where each line starts in the text: lines are its pieces in order,
  // separated by the line break or blank the wrapping consumed.
  let cursor = 0;
  let lineStart = 0;
  for (let i = 0; i <= index; i += 1) {
    const line = lines[i]!;
    const found = line === "" ? cursor : text.indexOf(line, cursor);
    lineStart = found < 0 ? cursor : found;
    cursor = lineStart + line.length;
    if (text[cursor] === "\n" || text[cursor] === " ") cursor += 1;
  }
  const line = lines[index]!;
  let column = line.length;
  if (x <= 0) column = 0;
  else {
    for (let i = 0; i < line.length; i += 1) {
      const mid = (measure(line.slice(0, i)) + measure(line.slice(0, i + 1))) / 2;
      if (mid > x) {
        column = i;
        break;
      }
    }
  }
  return Math.min(text.length, lineStart + column);
}

export const NOTE_TEXT = { padding: 12, fontSize: 16, lineHeight: 16 * 1.4 } as const;

/** The caret in a note's content for a world point on the note. */
export function noteCaretAt(note: ElementOf<"note">, content: string, world: { x: number; y: number }, measure: Measurer): number {
  return caretFromPoint(content, note.width - 2 * NOTE_TEXT.padding, NOTE_TEXT.lineHeight, world.x - note.x - NOTE_TEXT.padding, world.y - note.y - NOTE_TEXT.padding, measure);
}

/** The item under a world point of a to-do and the caret in its text. */
export function todoCaretAt(todo: ElementOf<"todo">, world: { x: number; y: number }, measure: Measurer): { index: number; caret: number } {
  const layout = getTodoEditorLayout(todo, measure);
  if (!layout || todo.items.length === 0) return { index: 0, caret: 0 };
  const relY = world.y - todo.y;
  let index = todo.items.length - 1;
  for (let i = 0; i < todo.items.length; i += 1) {
    if (relY < layout.itemYPositions[i]! + layout.itemHeights[i]! + TODO.itemGap) {
      index = i;
      break;
    }
  }
  const item = todo.items[index]!;
  const indent = item.indent ?? 0;
  const left = TODO.padding + TODO.indent * indent + TODO.checkbox + TODO.padding;
  const caret = caretFromPoint(item.text, layout.inputWidth - TODO.indent * indent, TODO.lineHeight, world.x - todo.x - left, relY - layout.itemYPositions[index]!, measure);
  return { index, caret };
}
