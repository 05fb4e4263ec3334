/**
 * Drawing one element. Each kind has a renderer in `elementRenderers`,
 * keyed by `type`; a drawing context may carry `renderers` that replace
 * one (the renderer gets the context already set up in world units). `drawElement` adds opacity, the lock badge and the selection
 * outline around the kind's drawing; it depends on interactive state only
 * through its arguments, so the board export can call it too.
 */
import type { CanvasElement, ElementOf, ElementType } from "@/elements/schema";
import { lookupFor, resolveConnector } from "@/elements/anchors";
import { truncateText, wrapTextLines, layoutNoteContent, getTodoItemRows, todoTextWidth, TODO, NOTE_PLACEHOLDER } from "../text/textLayout";
import { roundRectPath, type DrawElementContext } from "./context";
import { getFontEpoch } from "../text/layoutCache";
import { resolveElementColors } from "@/elements/colors/resolve";
import { DEFAULT_NOTE_ENTRY, DEFAULT_NOTE_SLOT_PALETTE, DEFAULT_TODO_SLOT_PALETTE } from "@/elements/colors/families";
import { hexChannels, mixColors } from "@/elements/colors/colorText";
import { FONT_DISPLAY, FONT_MONO, FONT_TEXT } from "./theme";
import { contrastTextColor } from "@/elements/colors/colorText";

export type ElementRenderer<T extends ElementType = ElementType> = (ctx: CanvasRenderingContext2D, el: ElementOf<T>, dc: DrawElementContext) => void;

const px = (dc: DrawElementContext, n: number) => n / dc.viewport.zoom;
const numberOr = (value: unknown, fallback: number) => (typeof value === "number" ? value : fallback);

/**
 * Strokes a rectangle with square corners as four filled bands centred on
 * its edges: the same pixels as a stroke, at a fraction of the cost of path
 * stroking when thousands of elements are on screen.
 */
function strokeBox(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number): void {
  const lw = ctx.lineWidth, half = lw / 2;
  // Leaves the fill style set to the stroke colour: every caller sets its fill before filling again.
  ctx.fillStyle = ctx.strokeStyle;
  ctx.fillRect(x - half, y - half, w + lw, lw);
  ctx.fillRect(x - half, y + h - half, w + lw, lw);
  ctx.fillRect(x - half, y + half, lw, h - lw);
  ctx.fillRect(x + w - half, y + half, lw, h - lw);
}

/** "#rgb" or "#rrggbb": a colour without an alpha channel. */
const isOpaqueHex = (c: string) => c.charCodeAt(0) === 35 && (c.length === 7 || c.length === 4);

/**
 * Below this many device pixels a corner radius changes no pixel by more than
 * a fraction of its coverage, so the box is drawn square: far-out views of
 * large boards draw thousands of boxes, and square ones cost a fraction.
 */
export const MIN_VISIBLE_RADIUS_DEVICE_PX = 1.5;
/** Icons and check marks smaller than this on screen cannot be made out and are not drawn. */
export const MIN_ICON_DEVICE_PX = 4;
const devicePx = (dc: DrawElementContext, worldLength: number) => worldLength * dc.viewport.zoom * dc.viewport.pixelRatio;

/**
 * Fills and strokes a rounded box, square (and cheap) when the radius is too
 * small to see; replaced renderers may use it for their boxes too.
 */
export function boxWithBorder(ctx: CanvasRenderingContext2D, el: { x: number; y: number; width: number; height: number }, radius: number, fill: string | CanvasGradient, border: string, lineWidth: number, dc: DrawElementContext): void {
  ctx.fillStyle = fill;
  ctx.strokeStyle = border;
  ctx.lineWidth = lineWidth;
  if (devicePx(dc, radius) < MIN_VISIBLE_RADIUS_DEVICE_PX) {
    if (ctx.globalAlpha === 1 && typeof fill === "string" && isOpaqueHex(fill) && isOpaqueHex(border) && el.width > lineWidth && el.height > lineWidth) {
      // Opaque colours: a rectangle of the border colour with the fill inside it is the same
      // pixels as the fill stroked with four bands, in two calls instead of five.
      const half = lineWidth / 2;
      ctx.fillStyle = border;
      ctx.fillRect(el.x - half, el.y - half, el.width + lineWidth, el.height + lineWidth);
      ctx.fillStyle = fill;
      ctx.fillRect(el.x + half, el.y + half, el.width - lineWidth, el.height - lineWidth);
      return;
    }
    ctx.fillRect(el.x, el.y, el.width, el.height);
    strokeBox(ctx, el.x, el.y, el.width, el.height);
    return;
  }
  roundRectPath(ctx, el.x, el.y, el.width, el.height, radius);
  ctx.fill();
  ctx.stroke();
}

/**
 * Text whose glyphs would be smaller than this on screen is not drawn: it
 * cannot be read, and drawing it dominates frames of zoomed-out large boards.
 */
export const MIN_READABLE_TEXT_PX = 3;
const readable = (dc: DrawElementContext, worldSize: number) => worldSize * dc.viewport.zoom >= MIN_READABLE_TEXT_PX;

/*
 * Per-element memo of derived text (layouts, shortened labels), keyed by the
 * font epoch. Elements are replaced, never changed in place, so an unchanged
 * object keeps its text; this keeps large boards from thrashing the shared
 * 500-entry layout cache every frame.
 */
const memo = new WeakMap<object, Map<string, unknown>>();
function memoFor<T>(el: object, key: string, compute: () => T): T {
  const k = `${getFontEpoch()}|${key}`;
  let entries = memo.get(el);
  if (!entries) memo.set(el, (entries = new Map()));
  if (entries.has(k)) return entries.get(k) as T;
  const value = compute();
  entries.set(k, value);
  return value;
}

function withRotation(ctx: CanvasRenderingContext2D, el: CanvasElement, fn: () => void): void {
  const mirrored = el.type === "image" && (el.mirroredX || el.mirroredY);
  if (!el.rotation && !mirrored) {
    fn();
    return;
  }
  ctx.save();
  if (el.rotation) {
    const cx = el.x + el.width / 2, cy = el.y + el.height / 2;
    ctx.translate(cx, cy);
    ctx.rotate((el.rotation * Math.PI) / 180);
    ctx.translate(-cx, -cy);
  }
  fn();
  ctx.restore();
}

function drawTitleLabel(ctx: CanvasRenderingContext2D, el: CanvasElement & { title?: string }, dc: DrawElementContext): void {
  if (!el.title) return;
  const title = el.title;
  roundRectPath(ctx, el.x, el.y - 28, el.width, 24, 4);
  ctx.fillStyle = dc.theme === "dark" ? "rgba(30, 33, 27, 0.95)" : "rgba(255, 255, 255, 0.95)";
  ctx.fill();
  ctx.strokeStyle = dc.colors.borderMedium;
  ctx.lineWidth = px(dc, 1);
  ctx.stroke();
  if (!readable(dc, 14)) return;
  const font = `14px ${FONT_TEXT}`;
  ctx.font = font;
  ctx.fillStyle = dc.colors.textPrimary;
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  ctx.fillText(memoFor(el, "label", () => truncateText(ctx, title, el.width - 16, font)), el.x + el.width / 2, el.y - 16);
  ctx.textAlign = "left";
}

const drawImage: ElementRenderer<"image"> = (ctx, el, dc) => {
  drawTitleLabel(ctx, el, dc);
  withRotation(ctx, el, () => {
    if (el.mirroredX || el.mirroredY) {
      const cx = el.x + el.width / 2, cy = el.y + el.height / 2;
      ctx.translate(cx, cy);
      ctx.scale(el.mirroredX ? -1 : 1, el.mirroredY ? -1 : 1);
      ctx.translate(-cx, -cy);
    }
    if (el.isPlaceholder) {
      drawImagePlaceholder(ctx, el, dc);
      return;
    }
    const image = el.src ? dc.images.get(el.src) : undefined;
    const natural = image?.naturalWidth ?? 0;
    if (image && image.complete !== false && natural > 0) {
      const crop = el.crop && !(el.crop.x === 0 && el.crop.y === 0 && el.crop.width === 1 && el.crop.height === 1) ? el.crop : null;
      const target = (el.width * dc.viewport.zoom * dc.viewport.tierPixelRatio) / (crop ? crop.width : 1);
      const variant = dc.pickVariant ? dc.pickVariant(image, target, el.src) : image;
      if (crop) {
        // A downscaled copy is a bitmap: its size is width/height, not naturalWidth/naturalHeight.
        const vw = variant.naturalWidth ?? numberOr((variant as { width?: unknown }).width, natural);
        const vh = variant.naturalHeight ?? numberOr((variant as { height?: unknown }).height, image.naturalHeight ?? 0);
        ctx.drawImage(variant, crop.x * vw, crop.y * vh, crop.width * vw, crop.height * vh, el.x, el.y, el.width, el.height);
      } else {
        ctx.drawImage(variant, el.x, el.y, el.width, el.height);
      }
    } else {
      ctx.fillStyle = "#2D2D2D";
      ctx.fillRect(el.x, el.y, el.width, el.height);
    }
    ctx.strokeStyle = "#404040";
    ctx.lineWidth = px(dc, 1);
    strokeBox(ctx, el.x, el.y, el.width, el.height);
  });
};

function drawImagePlaceholder(ctx: CanvasRenderingContext2D, el: ElementOf<"image">, dc: DrawElementContext): void {
  const dark = dc.theme === "dark";
  ctx.fillStyle = dark ? "rgba(255, 255, 255, 0.04)" : "rgba(0, 0, 0, 0.03)";
  ctx.fillRect(el.x, el.y, el.width, el.height);
  ctx.setLineDash([px(dc, 6), px(dc, 4)]);
  ctx.lineWidth = px(dc, 1.5);
  ctx.strokeStyle = dark ? "#5A5A5A" : "#B4B4B4";
  strokeBox(ctx, el.x, el.y, el.width, el.height);
  ctx.setLineDash([]);
  const p = Math.min(48, 0.3 * Math.min(el.width, el.height));
  if (p <= 0) return;
  const ox = el.x + (el.width - p) / 2, oy = el.y + (el.height - p) / 2;
  const icon = dark ? "#6E6E6E" : "#9A9A9A";
  ctx.strokeStyle = icon;
  ctx.fillStyle = icon;
  strokeBox(ctx, ox + 0.04 * p, oy + 0.12 * p, 0.92 * p, 0.76 * p);
  ctx.beginPath();
  ctx.arc(ox + 0.28 * p, oy + 0.34 * p, 0.08 * p, 0, Math.PI * 2);
  ctx.fill();
  ctx.beginPath();
  const hill: [number, number][] = [[0.12, 0.78], [0.4, 0.46], [0.56, 0.62], [0.66, 0.54], [0.88, 0.78]];
  hill.forEach(([hx, hy], i) => (i === 0 ? ctx.moveTo(ox + hx * p, oy + hy * p) : ctx.lineTo(ox + hx * p, oy + hy * p)));
  ctx.stroke();
}

/** Luminance of the raw channels over 255; > 0.54 takes black text. */
export function swatchCodeColor(color: string): "#000000" | "#ffffff" {
  const c = hexChannels(color);
  if (!c) return "#ffffff";
  return (0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]) / 255 > 0.54 ? "#000000" : "#ffffff";
}

const drawSwatch: ElementRenderer<"swatch"> = (ctx, el, dc) => {
  drawTitleLabel(ctx, el, dc);
  boxWithBorder(ctx, el, 0, el.color, "#404040", px(dc, 2), dc);
  ctx.strokeStyle = "rgba(0, 0, 0, 0.2)";
  ctx.lineWidth = px(dc, 1);
  strokeBox(ctx, el.x + 2, el.y + 2, el.width - 4, el.height - 4);
  // The code sits 8 screen pixels above the bottom in 12-pixel type: a swatch lower than that on screen cannot hold it.
  if (el.height * dc.viewport.zoom < 8 + 12) return;
  ctx.font = `${px(dc, 12)}px ${FONT_MONO}`;
  ctx.fillStyle = swatchCodeColor(el.color);
  ctx.textAlign = "center";
  ctx.textBaseline = "bottom";
  ctx.fillText(el.color.toUpperCase(), el.x + el.width / 2, el.y + el.height - px(dc, 8));
  ctx.textAlign = "left";
};

const drawNote: ElementRenderer<"note"> = (ctx, el, dc) => {
  const set = resolveElementColors(el, dc.palettes.note ?? DEFAULT_NOTE_SLOT_PALETTE, dc.theme, DEFAULT_NOTE_ENTRY);
  boxWithBorder(ctx, el, 8, dc.isSelected && set.backgroundStrong ? set.backgroundStrong : set.background, set.border ?? "rgba(0, 0, 0, 0.3)", px(dc, 2), dc);
  let top = el.y + 12;
  ctx.fillStyle = set.text;
  ctx.textAlign = "left";
  ctx.textBaseline = "top";
  if (!readable(dc, 16)) return;
  if (el.title) {
    ctx.font = `600 18px ${FONT_TEXT}`;
    ctx.fillText(el.title, el.x + 12, top);
    top += 18 + 12;
  }
  const content = el.content === NOTE_PLACEHOLDER ? "" : el.content;
  if (!content) return;
  ctx.font = `16px ${FONT_TEXT}`;
  const lines = memoFor(el, "note", () => layoutNoteContent(ctx, content, el.width - 24, 16));
  for (const line of lines) {
    ctx.font = `${line.size}px ${FONT_TEXT}`;
    ctx.fillText(line.text, el.x + 12, top);
    top += line.size * 1.4;
  }
};

const drawTodo: ElementRenderer<"todo"> = (ctx, el, dc) => {
  const set = resolveElementColors(el, dc.palettes.todo ?? DEFAULT_TODO_SLOT_PALETTE, dc.theme, { background: dc.colors.surface, text: dc.colors.textPrimary });
  const fill = dc.isSelected && set.backgroundStrong ? set.backgroundStrong : set.background;
  const muted = mixColors(set.text, fill, 0.45);
  boxWithBorder(ctx, el, 8, fill, set.border ?? dc.colors.borderMedium, px(dc, 1), dc);
  const showText = readable(dc, 16);
  if (el.title) {
    const font = `bold 16px ${FONT_TEXT}`;
    const title = el.title;
    ctx.font = font;
    ctx.fillStyle = set.text;
    ctx.textBaseline = "middle";
    if (showText) ctx.fillText(memoFor(el, "title", () => truncateText(ctx, title, el.width - 24, font)), el.x + 12, el.y + 14);
    ctx.strokeStyle = dc.colors.borderMedium;
    ctx.beginPath();
    ctx.moveTo(el.x + 12, el.y + 28);
    ctx.lineTo(el.x + el.width - 12, el.y + 28);
    ctx.stroke();
  }
  ctx.font = TODO.font;
  const measure = (t: string) => ctx.measureText(t).width;
  const rows = memoFor(el, "rows", () => getTodoItemRows(el, measure));
  const editing = dc.editingTodoId === el.id;
  for (const row of rows) {
    const item = el.items[row.itemIndex]!;
    const k = item.indent ?? 0;
    const boxX = el.x + TODO.padding + TODO.indent * k;
    drawCheckbox(ctx, boxX, row.y, item.completed, set.accent ?? muted, dc);
    if (editing || !showText) continue;
    const textX = boxX + TODO.checkbox + TODO.padding;
    const width = Math.max(1, todoTextWidth(el.width, k));
    ctx.font = TODO.font;
    ctx.textBaseline = "alphabetic";
    ctx.fillStyle = item.completed ? muted : set.text;
    const lines = memoFor(el, `item${row.itemIndex}`, () => wrapTextLines(ctx, item.text, width, TODO.font));
    lines.forEach((line, i) => {
      const baseline = row.y + i * TODO.lineHeight + 18;
      ctx.fillText(line, textX, baseline, width);
      if (item.completed && line) {
        const w = Math.min(width, ctx.measureText(line).width);
        ctx.strokeStyle = muted;
        ctx.lineWidth = px(dc, 1.5);
        ctx.beginPath();
        ctx.moveTo(textX, baseline - 16 / 3);
        ctx.lineTo(textX + w, baseline - 16 / 3);
        ctx.stroke();
      }
    });
  }
};

function drawCheckbox(ctx: CanvasRenderingContext2D, x: number, y: number, completed: boolean, accent: string, dc: DrawElementContext): void {
  const s = TODO.checkbox;
  if (devicePx(dc, s) < MIN_ICON_DEVICE_PX) {
    // A box of a few pixels: its fill or outline without rounding or check mark.
    if (completed) {
      ctx.fillStyle = accent;
      ctx.fillRect(x, y, s, s);
    } else if (devicePx(dc, s) - 1.5 * dc.viewport.pixelRatio < 1) {
      // The outline's bands leave less than a pixel open inside: its outer square.
      const half = px(dc, 1.5) / 2;
      ctx.fillStyle = accent;
      ctx.fillRect(x - half, y - half, s + 2 * half, s + 2 * half);
    } else {
      ctx.strokeStyle = accent;
      ctx.lineWidth = px(dc, 1.5);
      strokeBox(ctx, x, y, s, s);
    }
    return;
  }
  if (devicePx(dc, 4) < MIN_VISIBLE_RADIUS_DEVICE_PX) {
    ctx.beginPath();
    ctx.rect(x, y, s, s);
  } else {
    roundRectPath(ctx, x, y, s, s, 4);
  }
  if (completed) {
    ctx.fillStyle = accent;
    ctx.fill();
    ctx.strokeStyle = contrastTextColor(accent);
    ctx.lineWidth = px(dc, 2);
    ctx.lineCap = "round";
    ctx.lineJoin = "round";
    ctx.beginPath();
    ctx.moveTo(x + 0.22 * s, y + 0.5 * s);
    ctx.lineTo(x + 0.42 * s, y + 0.7 * s);
    ctx.lineTo(x + 0.78 * s, y + 0.32 * s);
    ctx.stroke();
  } else {
    ctx.strokeStyle = accent;
    ctx.lineWidth = px(dc, 1.5);
    ctx.stroke();
  }
}

export function columnCountLabel(count: number): string {
  return `${count} item${count > 1 ? "s" : ""}`;
}

const drawColumn: ElementRenderer<"column"> = (ctx, el, dc) => {
  const dark = dc.theme === "dark";
  const bar = 2 * el.titleFontSize;
  const gradient = ctx.createLinearGradient(0, el.y, 0, el.y + el.height);
  gradient.addColorStop(0, dark ? "#1E211B" : "#FAFAFA");
  gradient.addColorStop(1, dark ? "#1A1C17" : "#F5F5F5");
  roundRectPath(ctx, el.x, el.y, el.width, el.height, 8);
  ctx.fillStyle = gradient;
  ctx.fill();
  ctx.save();
  ctx.clip();
  ctx.fillStyle = dark ? "#2A2A2A" : "#E8E8E8";
  ctx.fillRect(el.x, el.y, el.width, bar);
  ctx.restore();
  roundRectPath(ctx, el.x, el.y, el.width, el.height, 8);
  ctx.strokeStyle = dark ? "#404040" : "#D4D4D4";
  ctx.lineWidth = px(dc, 2);
  ctx.stroke();
  ctx.lineWidth = px(dc, 1);
  ctx.beginPath();
  ctx.moveTo(el.x, el.y + bar);
  ctx.lineTo(el.x + el.width, el.y + bar);
  ctx.stroke();
  if (dc.editingColumnId === el.id || !readable(dc, Math.min(12, el.titleFontSize))) return;
  ctx.fillStyle = dark ? "#EDEEEB" : "#1A1A1A";
  ctx.font = `${el.titleFontSize}px ${FONT_DISPLAY}`;
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  ctx.fillText(el.title, el.x + el.width / 2, el.y + bar / 2);
  if (el.children.length > 0) {
    ctx.font = `12px ${FONT_DISPLAY}`;
    ctx.fillStyle = dark ? "#9a9c95" : "#62626c";
    ctx.textAlign = "right";
    ctx.fillText(columnCountLabel(el.children.length), el.x + el.width - el.padding, el.y + bar / 2);
  }
  ctx.textAlign = "left";
};

/** The address line of a URL link: host plus up to 20 characters of path, or the first 30 characters. */
export function linkAddressText(url: string): string {
  try {
    const u = new URL(url);
    return u.pathname.length > 1 ? u.hostname + u.pathname.slice(0, 20) : u.hostname;
  } catch {
    return url.slice(0, 30);
  }
}

function drawLinkGlyph(ctx: CanvasRenderingContext2D, kind: "board" | "url", cx: number, cy: number, r: number, dc: DrawElementContext): void {
  if (devicePx(dc, r) < MIN_ICON_DEVICE_PX) return;
  ctx.strokeStyle = dc.colors.textPrimary;
  ctx.lineCap = "round";
  if (kind === "board") {
    ctx.lineWidth = 0.1 * r;
    roundRectPath(ctx, cx - 0.3 * r, cy - 0.25 * r, 0.6 * r, 0.7 * r, 0.08 * r);
    ctx.stroke();
    roundRectPath(ctx, cx - 0.15 * r, cy - 0.25 * r - 0.075 * r, 0.3 * r, 0.15 * r, 0.04 * r);
    ctx.stroke();
    return;
  }
  ctx.lineWidth = 0.12 * r;
  for (const lx of [cx - 0.2 * r, cx + 0.2 * r]) {
    ctx.beginPath();
    ctx.moveTo(lx, cy - 0.15 * r);
    ctx.lineTo(lx, cy + 0.45 * r);
    ctx.stroke();
    ctx.beginPath();
    ctx.arc(lx, cy + 0.3 * r, 0.15 * r, -Math.PI / 2, Math.PI / 2);
    ctx.stroke();
    ctx.beginPath();
    ctx.arc(lx, cy - 0.3 * r, 0.15 * r, Math.PI / 2, (3 * Math.PI) / 2);
    ctx.stroke();
  }
}

const drawLink: ElementRenderer<"link"> = (ctx, el, dc) => {
  const dark = dc.theme === "dark";
  boxWithBorder(ctx, el, 8, dark ? "#1E211B" : "#FFFFFF", el.linkType === "board" ? "#8B5CF6" : "#3B82F6", px(dc, 2), dc);
  const preview = el.previewImageSrc;
  const size = preview ? 48 : 24;
  const cx = el.x + 12 + size / 2, cy = el.y + 12 + size / 2;
  const circle = () => {
    ctx.beginPath();
    ctx.arc(cx, cy, size / 2, 0, Math.PI * 2);
  };
  if (preview && (preview.startsWith("data:") || preview.startsWith("asset://"))) {
    const image = dc.images.get(preview);
    if (image && image.complete !== false && (image.naturalWidth ?? 0) > 0) {
      ctx.save();
      circle();
      ctx.clip();
      ctx.drawImage(image, cx - size / 2, cy - size / 2, size, size);
      ctx.restore();
    } else {
      circle();
      ctx.fillStyle = dark ? "#2A2A2A" : "#E5E5E5";
      ctx.fill();
    }
  } else if (preview && preview.startsWith("icon:")) {
    circle();
    ctx.fillStyle = dark ? "#2A2A2A" : "#F5F5F5";
    ctx.fill();
    drawLinkGlyph(ctx, el.linkType, cx, cy, 24, dc);
  } else {
    drawLinkGlyph(ctx, el.linkType, cx, cy, 24, dc);
  }
  if (!readable(dc, 13)) return;
  const labelX = el.x + 12 + size + 6;
  const labelTop = el.y + (preview ? 22 : 12);
  const font = `600 16px ${FONT_TEXT}`;
  ctx.font = font;
  ctx.fillStyle = dc.colors.textPrimary;
  ctx.textAlign = "left";
  ctx.textBaseline = "top";
  const room = el.width - (12 + size + 6 + 12);
  ctx.fillText(memoFor(el, "label", () => truncateText(ctx, el.label, room, font)), labelX, labelTop);
  const addressTop = labelTop + 16 + 6;
  if (el.linkType === "url" && el.url && addressTop + 4 < el.y + el.height - 12) {
    const small = `13px ${FONT_TEXT}`;
    ctx.font = small;
    ctx.fillStyle = dc.colors.textSecondary;
    const url = el.url;
    ctx.fillText(memoFor(el, "address", () => truncateText(ctx, linkAddressText(url), room, small)), labelX, addressTop);
  }
};

export const DASH_PATTERNS: Record<string, number[]> = { solid: [], dashed: [8, 4], dotted: [2, 4] };

function arrowhead(ctx: CanvasRenderingContext2D, tip: { x: number; y: number }, from: { x: number; y: number }, length: number, half: number): void {
  const angle = Math.atan2(tip.y - from.y, tip.x - from.x);
  const bx = tip.x - length * Math.cos(angle), by = tip.y - length * Math.sin(angle);
  ctx.beginPath();
  ctx.moveTo(tip.x, tip.y);
  ctx.lineTo(bx + half * Math.sin(angle), by - half * Math.cos(angle));
  ctx.lineTo(bx - half * Math.sin(angle), by + half * Math.cos(angle));
  ctx.closePath();
  ctx.fill();
}

const drawConnector: ElementRenderer<"connector"> = (ctx, el, dc) => {
  const path = resolveConnector(el, lookupFor(dc.allElements));
  if (!path) return;
  const color = el.lineColor ?? dc.colors.textPrimary;
  const thickness = el.lineThickness ?? 2;
  const arrows = el.arrowDirection ?? "end";
  ctx.strokeStyle = color;
  ctx.fillStyle = color;
  ctx.lineWidth = px(dc, thickness);
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
  ctx.setLineDash((DASH_PATTERNS[el.dashStyle ?? "solid"] ?? []).map((d) => px(dc, d)));
  ctx.beginPath();
  ctx.moveTo(path.start.x, path.start.y);
  if (path.control) ctx.quadraticCurveTo(path.control.x, path.control.y, path.end.x, path.end.y);
  else ctx.lineTo(path.end.x, path.end.y);
  ctx.stroke();
  ctx.setLineDash([]);
  const length = px(dc, Math.max(12, 2 * thickness)), half = px(dc, Math.max(5, 0.75 * thickness));
  if (arrows === "end" || arrows === "both") arrowhead(ctx, path.end, path.control ?? path.start, length, half);
  if (arrows === "start" || arrows === "both") arrowhead(ctx, path.start, path.control ?? path.end, length, half);
  if (el.label) {
    const mid = path.control
      ? { x: 0.25 * path.start.x + 0.5 * path.control.x + 0.25 * path.end.x, y: 0.25 * path.start.y + 0.5 * path.control.y + 0.25 * path.end.y }
      : { x: (path.start.x + path.end.x) / 2, y: (path.start.y + path.end.y) / 2 };
    const size = px(dc, el.labelFontSize ?? 14);
    ctx.font = `${size}px ${FONT_TEXT}`;
    const w = ctx.measureText(el.label).width + 2 * px(dc, 6), h = size + 2 * px(dc, 3);
    roundRectPath(ctx, mid.x - w / 2, mid.y - h / 2, w, h, px(dc, 4));
    ctx.fillStyle = dc.theme === "dark" ? "rgba(30, 33, 27, 0.9)" : "rgba(255, 255, 255, 0.9)";
    ctx.fill();
    ctx.fillStyle = dc.colors.textPrimary;
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    ctx.fillText(el.label, mid.x, mid.y);
    ctx.textAlign = "left";
  }
};

export const elementRenderers: Readonly<{ [K in ElementType]: ElementRenderer<K> }> = {
  image: drawImage, note: drawNote, todo: drawTodo, swatch: drawSwatch, column: drawColumn, link: drawLink, connector: drawConnector,
};

export type ElementRendererOverrides = { [K in ElementType]?: ElementRenderer<K> };

function drawLockBadge(ctx: CanvasRenderingContext2D, el: CanvasElement, dc: DrawElementContext): void {
  const s = px(dc, 20);
  const cx = el.x + el.width - px(dc, 8 + 10), cy = el.y + px(dc, 8 + 10);
  const side = s + 2 * px(dc, 4);
  ctx.fillStyle = "rgba(0, 0, 0, 0.6)";
  ctx.fillRect(cx - side / 2, cy - side / 2, side, side);
  ctx.strokeStyle = "#FFFFFF";
  ctx.fillStyle = "#FFFFFF";
  ctx.lineWidth = 0.08 * s;
  ctx.beginPath();
  ctx.arc(cx, cy - 0.25 * s, 0.2 * s, Math.PI, 0);
  ctx.stroke();
  roundRectPath(ctx, cx - 0.3 * s, cy - 0.15 * s, 0.6 * s, 0.5 * s, 0.16 * s);
  ctx.fill();
}

/**
 * The built-in renderers undo their own transforms and clips and set every
 * style they use, so drawing one needs no save and restore of the whole
 * context (a large share of a far-out frame's cost); only the line caps and
 * joins they change are put back. Replaced renderers keep the full save.
 */
export function drawElement(ctx: CanvasRenderingContext2D, el: CanvasElement, dc: DrawElementContext): void {
  const replaced = dc.renderers?.[el.type] as ElementRenderer | undefined;
  const renderer = replaced ?? (elementRenderers[el.type] as ElementRenderer | undefined);
  const contained = renderer !== undefined && replaced === undefined;
  if (!contained) ctx.save();
  const opacity = typeof el.opacity === "number" && Number.isFinite(el.opacity) ? Math.min(1, Math.max(0, el.opacity)) : 1;
  const alpha = ctx.globalAlpha;
  ctx.globalAlpha = alpha * opacity;
  renderer?.(ctx, el as never, dc);
  ctx.globalAlpha = alpha;
  ctx.shadowColor = "rgba(0, 0, 0, 0)";
  if (el.locked) drawLockBadge(ctx, el, dc);
  if (dc.isSelected && el.type !== "connector") {
    withRotation(ctx, el, () => {
      ctx.strokeStyle = dc.colors.selection;
      ctx.lineWidth = px(dc, 1);
      strokeBox(ctx, el.x - 2, el.y - 2, el.width + 4, el.height + 4);
    });
  }
  if (!contained) {
    ctx.restore();
    return;
  }
  ctx.lineCap = "butt";
  ctx.lineJoin = "miter";
}
