/**
 * Laying out parsed note content into drawable lines, drawing them, and
 * their height. Widths come from a font-aware measurer so bold, italic and
 * heading sizes wrap where they are drawn.
 */
import { parseNoteContent, type NoteToken, type StyledRun } from "./noteMarkup";

export const NOTE_FONT_FAMILY = "Inter, sans-serif";
export const HEADING_SIZES = { 1: 24, 2: 20, 3: 18 } as const;
export const BULLET_INDENT = 16;

export interface NoteSegment {
  text: string;
  bold: boolean;
  italic: boolean;
  width: number;
}

export type NoteLineKind = "text" | "heading" | "bullet" | "continuation";

export interface RichNoteLine {
  kind: NoteLineKind;
  size: number;
  /** The whole line's text (segments joined). */
  text: string;
  segments: NoteSegment[];
}

/** Width of `text` drawn in `font` (a CSS font string). */
export type FontMeasurer = (text: string, font: string) => number;

let measureContext: CanvasRenderingContext2D | null | undefined;
function ownMeasureContext(): CanvasRenderingContext2D | null {
  if (measureContext === undefined) {
    try {
      measureContext = typeof document !== "undefined" ? document.createElement("canvas").getContext("2d") : null;
    } catch {
      measureContext = null;
    }
  }
  return measureContext ?? null;
}

/** A measurer that honours the font; without a drawing context, the plain measurer scaled. */
export function fontMeasurerFrom(plain: (text: string) => number, baseSize: number): FontMeasurer {
  const ctx = ownMeasureContext();
  if (ctx) {
    return (text, font) => {
      if (ctx.font !== font) ctx.font = font;
      return ctx.measureText(text).width;
    };
  }
  return (text, font) => {
    const size = Number(/(\d+(?:\.\d+)?)px/.exec(font)?.[1] ?? baseSize);
    return plain(text) * (size / baseSize) * (/ 700 /.test(` ${font} `) ? 1.05 : 1);
  };
}

const fontStrings = new Map<string, string>();
const MAX_FONT_STRINGS = 100;

export function noteFont(size: number, bold: boolean, italic: boolean): string {
  const key = `${size}|${bold ? 1 : 0}|${italic ? 1 : 0}`;
  let font = fontStrings.get(key);
  if (font === undefined) {
    font = `${italic ? "italic " : ""}${bold ? 700 : 400} ${size}px ${NOTE_FONT_FAMILY}`;
    if (fontStrings.size >= MAX_FONT_STRINGS) fontStrings.clear();
    fontStrings.set(key, font);
  }
  return font;
}

let segmenter: Intl.Segmenter | null | undefined;
function graphemes(text: string): string[] {
  if (segmenter === undefined) segmenter = typeof Intl !== "undefined" && "Segmenter" in Intl ? new Intl.Segmenter(undefined, { granularity: "grapheme" }) : null;
  return segmenter ? Array.from(segmenter.segment(text), (s) => s.segment) : Array.from(text);
}

type Piece = { text: string; bold: boolean; italic: boolean };
/** A word: the pieces between two blanks (a style change inside a word does not split it). */
type Word = Piece[];

function wordsOf(runs: readonly StyledRun[]): Word[] {
  const words: Word[] = [];
  let current: Word = [];
  for (const run of runs) {
    run.text.split(" ").forEach((part, i) => {
      if (i > 0) {
        if (current.length) words.push(current);
        current = [];
      }
      if (part !== "") current.push({ text: part, bold: run.bold, italic: run.italic });
    });
  }
  if (current.length) words.push(current);
  return words;
}

class LineFiller {
  readonly lines: Piece[][] = [];
  private line: Piece[] = [];
  private lineWidth = 0;

  constructor(
    private readonly room: (lineIndex: number) => number,
    private readonly width: (p: Piece) => number,
  ) {}

  private wordWidth(word: Word): number {
    return word.reduce((sum, p) => sum + this.width(p), 0);
  }

  /** The blank between two words: styled only when both sides share the style. */
  private blank(next: Word): Piece {
    const last = this.line[this.line.length - 1]!;
    const first = next[0]!;
    const same = last.bold === first.bold && last.italic === first.italic;
    return { text: " ", bold: same && last.bold, italic: same && last.italic };
  }

  private endLine(): void {
    if (this.line.length) this.lines.push(this.line);
    this.line = [];
    this.lineWidth = 0;
  }

  add(word: Word): void {
    const room = this.room(this.lines.length);
    const w = this.wordWidth(word);
    const blank = this.line.length ? this.blank(word) : null;
    const gap = blank ? this.width(blank) : 0;
    if (this.lineWidth + gap + w <= room) {
      if (blank) this.line.push(blank);
      this.line.push(...word);
      this.lineWidth += gap + w;
      return;
    }
    if (w <= this.room(this.lines.length + (this.line.length ? 1 : 0))) {
      this.endLine();
      this.line.push(...word);
      this.lineWidth = w;
      return;
    }
    // Wider than a whole line: break it by grapheme clusters, the last piece continues.
    this.endLine();
    for (const piece of word) {
      for (const g of graphemes(piece.text)) {
        const p = { text: g, bold: piece.bold, italic: piece.italic };
        const gw = this.width(p);
        if (this.line.length && this.lineWidth + gw > this.room(this.lines.length)) this.endLine();
        this.line.push(p);
        this.lineWidth += gw;
      }
    }
  }

  finish(): Piece[][] {
    this.endLine();
    return this.lines;
  }

  /** Ends the current line, reporting whether it had content. */
  close(): boolean {
    const had = this.line.length > 0;
    this.endLine();
    return had;
  }
}

function merge(pieces: readonly Piece[]): Piece[] {
  const out: Piece[] = [];
  for (const p of pieces) {
    const last = out[out.length - 1];
    if (last && last.bold === p.bold && last.italic === p.italic) out[out.length - 1] = { ...last, text: last.text + p.text };
    else out.push({ ...p });
  }
  return out;
}

/** Lays out tokens at width `width` with body size `fontSize`. */
export function layoutNoteTokens(tokens: readonly NoteToken[], width: number, fontSize: number, measure: FontMeasurer): RichNoteLine[] {
  const out: Array<{ kind: NoteLineKind; size: number; heading: boolean; pieces: Piece[] }> = [];
  const bodyWidth = (size: number, heading: boolean) => (p: Piece) => measure(p.text, noteFont(size, heading || p.bold, p.italic));
  let body = new LineFiller(() => width, bodyWidth(fontSize, false));
  const flushBody = () => {
    for (const pieces of body.finish()) out.push({ kind: "text", size: fontSize, heading: false, pieces });
    body = new LineFiller(() => width, bodyWidth(fontSize, false));
  };
  let previous: NoteToken["kind"] | null = null;
  let bodyOpen = false;
  for (const token of tokens) {
    switch (token.kind) {
      case "break":
        if (previous === "heading" || previous === "bullet") break;
        if (bodyOpen) flushBody();
        else if (out.length > 0) out.push({ kind: "text", size: fontSize, heading: false, pieces: [] });
        bodyOpen = false;
        break;
      case "heading": {
        if (bodyOpen) flushBody();
        bodyOpen = false;
        const size = HEADING_SIZES[token.level];
        const filler = new LineFiller(() => width, bodyWidth(size, true));
        for (const word of wordsOf([{ text: token.text, bold: true, italic: false }])) filler.add(word);
        for (const pieces of filler.finish()) out.push({ kind: "heading", size, heading: true, pieces });
        break;
      }
      case "bullet": {
        if (bodyOpen) flushBody();
        bodyOpen = false;
        const filler = new LineFiller(() => width - BULLET_INDENT, bodyWidth(fontSize, false));
        for (const word of wordsOf(token.runs)) filler.add(word);
        const lines = filler.finish();
        if (lines.length === 0) lines.push([]);
        lines.forEach((pieces, i) => out.push({ kind: i === 0 ? "bullet" : "continuation", size: fontSize, heading: false, pieces }));
        break;
      }
      case "text":
        for (const word of wordsOf(token.runs)) body.add(word);
        bodyOpen = true;
        break;
    }
    previous = token.kind;
  }
  if (bodyOpen) flushBody();
  return out.map((line) => {
    const segments = merge(line.pieces).map((p) => ({
      ...p,
      bold: line.heading || p.bold,
      width: measure(p.text, noteFont(line.size, line.heading || p.bold, p.italic)),
    }));
    return { kind: line.kind, size: line.size, text: segments.map((s) => s.text).join(""), segments };
  });
}

export function layoutNoteText(content: string, width: number, fontSize: number, measure: FontMeasurer): RichNoteLine[] {
  return layoutNoteTokens(parseNoteContent(content), width, fontSize, measure);
}

const advance = (line: Pick<RichNoteLine, "kind" | "size">) => line.size + (line.kind === "heading" ? 8 : 4);

/** Height of laid-out lines: every advance but the last, plus twice the last line's size. */
export function noteLinesHeight(lines: ReadonlyArray<Pick<RichNoteLine, "kind" | "size">>): number {
  if (lines.length === 0) return 0;
  let h = 0;
  for (let i = 0; i < lines.length - 1; i += 1) h += advance(lines[i]!);
  return h + 2 * lines[lines.length - 1]!.size;
}

interface DrawTarget {
  font: string;
  fillStyle: string | CanvasGradient | CanvasPattern;
  textBaseline: CanvasTextBaseline;
  textAlign: CanvasTextAlign;
  fillText(text: string, x: number, y: number): void;
}

/** Draws laid-out lines with their tops starting at `y`. */
export function drawNoteLines(ctx: DrawTarget, lines: readonly RichNoteLine[], x: number, y: number, fontSize: number, color: string): void {
  ctx.fillStyle = color;
  ctx.textAlign = "left";
  ctx.textBaseline = "alphabetic";
  let top = y;
  for (const line of lines) {
    const size = line.kind === "heading" ? line.size : fontSize;
    const baseline = top + size;
    let left = x;
    if (line.kind === "bullet") {
      ctx.font = noteFont(size, false, false);
      ctx.fillText("•", x, baseline);
      left += BULLET_INDENT;
    } else if (line.kind === "continuation") {
      left += BULLET_INDENT;
    }
    for (const s of line.segments) {
      ctx.font = noteFont(size, s.bold, s.italic);
      ctx.fillText(s.text, left, baseline);
      left += s.width;
    }
    top += advance(line);
  }
}
