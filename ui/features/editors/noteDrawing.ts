/**
 * The note drawer: headings, bullets and bold / italic runs of note text,
 * laid out by the canvas's note layout.
 */
import { boxWithBorder, MIN_READABLE_TEXT_PX, type ElementRenderer } from "@/canvas/render/elementRenderers";
import { resolveElementColors } from "@/elements/colors/resolve";
import { DEFAULT_NOTE_ENTRY } from "@/elements/colors/families";
import { FONT_TEXT } from "@/canvas/render/theme";
import { layoutNoteContent, NOTE_PLACEHOLDER } from "@/canvas/text/textLayout";
import { getFontEpoch } from "@/canvas/text/layoutCache";
import { drawNoteLines, type RichNoteLine } from "@/canvas/text/noteLayout";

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
