/**
 * The rich note layout of note text on the canvas: the layout engine (used
 * for drawing, content heights and resize limits) and the note drawer for
 * headings, bullets and bold / italic runs.
 */
import { boxWithBorder, MIN_READABLE_TEXT_PX, type ElementRenderer } from "@/canvas/render/elementRenderers";
import { resolveElementColors } from "@/elements/colors/resolve";
import { DEFAULT_NOTE_ENTRY } from "@/elements/colors/families";
import { FONT_TEXT } from "@/canvas/render/theme";
import { layoutNoteContent, registerNoteLayoutEngine, NOTE_PLACEHOLDER, type Measurer, type NoteLayoutEngine } from "@/canvas/text/textLayout";
import { getFontEpoch } from "@/canvas/text/layoutCache";
import { drawNoteLines, layoutNoteText, noteLinesHeight, type FontMeasurer, type RichNoteLine } from "./noteLayout";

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
export function fontMeasurerFrom(plain: Measurer, baseSize: number): FontMeasurer {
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

export const richNoteLayoutEngine: NoteLayoutEngine = {
  layout: (measure, content, width, fontSize) => layoutNoteText(content, width, fontSize, fontMeasurerFrom(measure, fontSize)),
  linesHeight: (lines) => noteLinesHeight(lines as readonly RichNoteLine[]),
};

// A note with no colour of its own is drawn butter, with the plain outline.
const FALLBACK_COLORS = { background: DEFAULT_NOTE_ENTRY.background, text: DEFAULT_NOTE_ENTRY.text };

const memo = new WeakMap<object, { epoch: number; width: number; lines: RichNoteLine[] }>();

export const drawRichNote: ElementRenderer<"note"> = (ctx, el, dc) => {
  const set = resolveElementColors(el, dc.palettes.note, dc.theme, FALLBACK_COLORS);
  boxWithBorder(ctx, el, 8, dc.isSelected && set.backgroundStrong ? set.backgroundStrong : set.background, set.border ?? "rgba(0, 0, 0, 0.3)", 2 / dc.viewport.zoom, dc);
  if (16 * dc.viewport.zoom < MIN_READABLE_TEXT_PX) return;
  let top = el.y + 12;
  ctx.fillStyle = set.text;
  ctx.textAlign = "left";
  if (el.title) {
    ctx.textBaseline = "top";
    ctx.font = `600 18px ${FONT_TEXT}`;
    ctx.fillText(el.title, el.x + 12, top);
    top += 18 + 12;
  }
  const content = el.content === NOTE_PLACEHOLDER ? "" : el.content;
  if (!content) return;
  const epoch = getFontEpoch();
  let entry = memo.get(el);
  if (!entry || entry.epoch !== epoch || entry.width !== el.width) {
    ctx.font = `16px ${FONT_TEXT}`;
    entry = { epoch, width: el.width, lines: layoutNoteContent(ctx, content, el.width - 24, 16) as RichNoteLine[] };
    memo.set(el, entry);
  }
  drawNoteLines(ctx, entry.lines, el.x + 12, top, 16, set.text);
};

/** Puts the rich layout in charge of note text (drawing, content heights, resize limits); the board page's root calls it once. */
export function installRichNoteLayout(): void {
  registerNoteLayoutEngine(richNoteLayoutEngine);
}
