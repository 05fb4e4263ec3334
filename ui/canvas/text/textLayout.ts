/**
 * Shortening with "...", the to-do wrapping rule, to-do row geometry and
 * hit tests, and the content heights of notes and to-dos.
 */
import type { CanvasElement, ElementOf } from "@/elements/schema";
import { cacheKey, cached } from "./layoutCache";
import { fontMeasurerFrom, layoutNoteText, noteLinesHeight, type RichNoteLine } from "./noteLayout";

export type Measurer = (text: string) => number;

export const TODO = {
  titleBar: 28,
  padding: 12,
  checkbox: 20,
  lineHeight: 24,
  itemGap: 8,
  indent: 20,
  font: "16px Inter, sans-serif",
} as const;

interface MeasureContext {
  measureText(text: string): { width: number };
}

export function truncateText(ctx: MeasureContext, text: string, maxWidth: number, font: string): string {
  if (text === "") return "";
  return cached(cacheKey("t", font, maxWidth, text), () => {
    if (ctx.measureText(text).width <= maxWidth) return text;
    const room = maxWidth - ctx.measureText("...").width;
    let low = 0, high = text.length;
    while (low < high) {
      const probe = Math.ceil((low + high) / 2);
      if (ctx.measureText(text.slice(0, probe)).width <= room) low = probe;
      else high = probe - 1;
    }
    return text.slice(0, low) + "...";
  });
}

function breakWord(word: string, maxWidth: number, measure: Measurer): string[] {
  const pieces: string[] = [];
  let piece = "";
  for (const ch of word) {
    if (piece !== "" && measure(piece + ch) > maxWidth) {
      pieces.push(piece);
      piece = ch;
    } else {
      piece += ch;
    }
  }
  if (piece !== "") pieces.push(piece);
  return pieces.length ? pieces : [word];
}

/** The to-do wrapping rule, uncached, with any measurer. */
export function wrapLines(text: string, maxWidth: number, measure: Measurer): string[] {
  if (text === "") return [];
  const lines: string[] = [];
  for (const paragraph of text.split("\n")) {
    if (paragraph === "") {
      lines.push("");
      continue;
    }
    let line = "";
    for (const word of paragraph.split(" ")) {
      const candidate = line === "" ? word : `${line} ${word}`;
      if (measure(candidate) > maxWidth) {
        if (line !== "") lines.push(line);
        if (measure(word) > maxWidth) {
          const pieces = breakWord(word, maxWidth, measure);
          lines.push(...pieces.slice(0, -1));
          line = pieces[pieces.length - 1]!;
        } else {
          line = word;
        }
      } else {
        line = candidate;
      }
    }
    if (line !== "") lines.push(line);
  }
  return lines;
}

export function wrapTextLines(ctx: MeasureContext, text: string, maxWidth: number, font: string): string[] {
  if (text === "") return [];
  return cached(cacheKey("w", font, maxWidth, text), () => wrapLines(text, maxWidth, (t) => ctx.measureText(t).width));
}

let sharedContext: CanvasRenderingContext2D | null | undefined;
function sharedMeasureContext(): CanvasRenderingContext2D | null {
  if (sharedContext === undefined) {
    try {
      sharedContext = typeof document !== "undefined" ? document.createElement("canvas").getContext("2d") : null;
    } catch {
      sharedContext = null;
    }
  }
  return sharedContext;
}

/** The default to-do measurer: a shared context in the to-do font, else an estimate. */
export function defaultTodoMeasurer(): Measurer {
  const ctx = sharedMeasureContext();
  if (!ctx) return (text) => text.length * 16 * 0.6;
  return (text) => {
    ctx.font = TODO.font;
    return ctx.measureText(text).width;
  };
}

/** Wrapped lines of an item through the cache, keyed by the to-do font. */
function itemLines(text: string, width: number, measure: Measurer): string[] {
  if (text === "") return [];
  return cached(cacheKey("w", TODO.font, width, text), () => wrapLines(text, width, measure));
}

export const todoTitleHeight = (todo: { title?: string }) => (todo.title ? TODO.titleBar : 0);

export function todoTextWidth(width: number, indent: number): number {
  return width - TODO.padding - TODO.indent * indent - TODO.checkbox - TODO.padding - TODO.padding;
}

export interface TodoRow {
  itemIndex: number;
  y: number;
  height: number;
}

export function getTodoItemRows(todo: ElementOf<"todo">, measure: Measurer = defaultTodoMeasurer()): TodoRow[] {
  const rows: TodoRow[] = [];
  let top = todo.y + todoTitleHeight(todo) + TODO.padding;
  todo.items.forEach((item, itemIndex) => {
    const lines = itemLines(item.text, Math.max(1, todoTextWidth(todo.width, item.indent ?? 0)), measure);
    const height = Math.max(1, lines.length) * TODO.lineHeight;
    rows.push({ itemIndex, y: top, height });
    top += height + TODO.itemGap;
  });
  return rows;
}

export function todoItemIndexAtY(rows: readonly TodoRow[], y: number): number {
  if (rows.length === 0) return 0;
  const row = rows.find((r) => r.y + r.height + TODO.itemGap > y);
  return row ? row.itemIndex : rows[rows.length - 1]!.itemIndex;
}

export function todoCheckboxIndexAt(todo: ElementOf<"todo">, rows: readonly TodoRow[], x: number, y: number): number {
  if (x < todo.x || x > todo.x + todo.width || y < todo.y || y > todo.y + todo.height) return -1;
  for (const row of rows) {
    const indent = todo.items[row.itemIndex]?.indent ?? 0;
    const left = todo.x + TODO.padding + TODO.indent * indent;
    if (x >= left && x <= left + TODO.checkbox && y >= row.y && y <= row.y + TODO.checkbox) return row.itemIndex;
  }
  return -1;
}

export function todoDragHandleIndexAt(todo: ElementOf<"todo">, rows: readonly TodoRow[], x: number, y: number): number {
  if (x < todo.x + todo.width - 28 || x > todo.x + todo.width - 12) return -1;
  const row = rows.find((r) => r.y <= y && y < r.y + r.height);
  return row ? row.itemIndex : -1;
}

export function todoContentHeight(items: ElementOf<"todo">["items"], width: number, measure: Measurer, hasTitle: boolean): number {
  let lines = 0;
  for (const item of items) {
    lines += Math.max(1, itemLines(item.text, Math.max(1, width - 56 - TODO.indent * (item.indent ?? 0)), measure).length);
  }
  return (hasTitle ? TODO.titleBar : 0) + 2 * TODO.padding + lines * TODO.lineHeight + Math.max(0, items.length - 1) * TODO.itemGap;
}

export interface TodoEditorLayout {
  itemYPositions: number[];
  itemHeights: number[];
  totalContentHeight: number;
  inputWidth: number;
}

export function getTodoEditorLayout(todo: ElementOf<"todo"> | null | undefined, measure: Measurer = defaultTodoMeasurer()): TodoEditorLayout | null {
  if (!todo) return null;
  const inputWidth = todo.width - 56;
  const itemYPositions: number[] = [];
  const itemHeights: number[] = [];
  let offset = todoTitleHeight(todo) + TODO.padding;
  todo.items.forEach((item, i) => {
    itemYPositions.push(offset);
    const height = Math.max(1, itemLines(item.text, Math.max(1, inputWidth - TODO.indent * (item.indent ?? 0)), measure).length) * TODO.lineHeight;
    itemHeights.push(height);
    offset += height + (i < todo.items.length - 1 ? TODO.itemGap : 0);
  });
  return { itemYPositions, itemHeights, totalContentHeight: offset + TODO.padding, inputWidth };
}

/*
 * Note content: headings, lists and inline markup laid out with a
 * font-aware measurer, so bold, italic and heading sizes wrap where they are
 * drawn.
 */
export type NoteLine = RichNoteLine;

const noteLayout = {
  layout: (measure: Measurer, content: string, width: number, fontSize: number): NoteLine[] =>
    layoutNoteText(content, width, fontSize, fontMeasurerFrom(measure, fontSize)),
  linesHeight: (lines: readonly NoteLine[]): number => noteLinesHeight(lines),
};

export function layoutNoteContent(ctx: MeasureContext, content: string, width: number, fontSize: number, options: { cache?: boolean } = {}): NoteLine[] {
  const measure: Measurer = (t) => ctx.measureText(t).width;
  const compute = () => noteLayout.layout(measure, content, width, fontSize);
  if (options.cache === false) return compute();
  return cached(cacheKey("s", fontSize, width, content), compute);
}

export const NOTE_PLACEHOLDER = "Double-click to edit";

export function noteContentHeight(ctx: MeasureContext & { font: string }, note: ElementOf<"note">, width: number): number {
  const content = note.content === NOTE_PLACEHOLDER ? "" : note.content;
  let h = 2 * 12;
  if (note.title) h += 18;
  if (note.title && content) h += 12;
  ctx.font = "16px Inter, sans-serif";
  h += noteLayout.linesHeight(layoutNoteContent(ctx, content, width - 24, 16));
  return Math.max(48, h);
}

export function shouldGrow(scrollHeight: number, zoom: number, currentHeight: number, minHeight = 48, contentHeight = 0): { shouldExpand: boolean; newHeight: number } {
  const needed = Math.max(scrollHeight / zoom, contentHeight);
  return { shouldExpand: needed > currentHeight + 4 && needed >= minHeight, newHeight: needed };
}

/** Height the content of a note or to-do needs at `width`; 0 for other kinds. */
export function getContentMinHeight(element: CanvasElement, width: number): number {
  const ctx = sharedMeasureContext();
  if (!ctx) return 0;
  if (element.type === "note") return noteContentHeight(ctx, element, width);
  if (element.type === "todo") return todoContentHeight(element.items, width, defaultTodoMeasurer(), Boolean(element.title));
  return 0;
}
