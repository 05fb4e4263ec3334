/**
 * Marks drawn over the elements when the canvas is interactive. Every
 * routine draws in world units under the frame transform; screen-pixel
 * lengths are divided by the zoom.
 */
import type { CanvasElement } from "@/elements/schema";
import { anchorPosition, edgeAnchors, faceAnchors, lookupFor, resolveConnector } from "@/elements/anchors";
import type { Rect } from "../geometry/bounds";
import type { CanvasThemeColors } from "./theme";
import type { TodoRow } from "../text/textLayout";

export interface OverlayContext {
  zoom: number;
  colors: CanvasThemeColors;
  coarsePointer: boolean;
}

const px = (oc: OverlayContext, n: number) => n / oc.zoom;

function inFrame(ctx: CanvasRenderingContext2D, el: CanvasElement, fn: () => void): void {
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

export function drawResizeHandles(ctx: CanvasRenderingContext2D, el: CanvasElement, oc: OverlayContext): void {
  const size = px(oc, oc.coarsePointer ? 20 : 8);
  inFrame(ctx, el, () => {
    const x0 = el.x - 2, y0 = el.y - 2, x1 = el.x + el.width + 2, y1 = el.y + el.height + 2;
    const xm = (x0 + x1) / 2, ym = (y0 + y1) / 2;
    ctx.fillStyle = "#FFFFFF";
    ctx.strokeStyle = oc.colors.selection;
    ctx.lineWidth = px(oc, 1);
    for (const [hx, hy] of [[x0, y0], [xm, y0], [x1, y0], [x1, ym], [x1, y1], [xm, y1], [x0, y1], [x0, ym]] as const) {
      ctx.fillRect(hx - size / 2, hy - size / 2, size, size);
      ctx.strokeRect(hx - size / 2, hy - size / 2, size, size);
    }
  });
}

export function drawRotationHandle(ctx: CanvasRenderingContext2D, el: CanvasElement, oc: OverlayContext): void {
  inFrame(ctx, el, () => {
    const cx = el.x + el.width / 2, top = el.y, hy = top - px(oc, 30);
    ctx.strokeStyle = oc.colors.selection;
    ctx.lineWidth = px(oc, 1);
    ctx.beginPath();
    ctx.moveTo(cx, top);
    ctx.lineTo(cx, hy);
    ctx.stroke();
    ctx.beginPath();
    ctx.arc(cx, hy, px(oc, oc.coarsePointer ? 20 : 10) / 2, 0, Math.PI * 2);
    ctx.fillStyle = "#28a745";
    ctx.fill();
    ctx.strokeStyle = "#FFFFFF";
    ctx.lineWidth = px(oc, 2);
    ctx.stroke();
  });
}

export function drawMarquee(ctx: CanvasRenderingContext2D, r: Rect, oc: OverlayContext): void {
  ctx.fillStyle = oc.colors.selectionBackground;
  ctx.fillRect(r.x, r.y, r.width, r.height);
  ctx.strokeStyle = oc.colors.selection;
  ctx.lineWidth = px(oc, 2);
  ctx.setLineDash([px(oc, 5), px(oc, 3)]);
  ctx.strokeRect(r.x, r.y, r.width, r.height);
  ctx.setLineDash([]);
}

export function drawConnectorHandles(ctx: CanvasRenderingContext2D, el: CanvasElement, all: readonly CanvasElement[], oc: OverlayContext, theme: "light" | "dark"): void {
  if (el.type !== "connector") return;
  const path = resolveConnector(el, lookupFor(all));
  if (!path) return;
  const circle = (x: number, y: number, fill: string) => {
    ctx.beginPath();
    ctx.arc(x, y, px(oc, 5), 0, Math.PI * 2);
    ctx.fillStyle = fill;
    ctx.fill();
    ctx.strokeStyle = oc.colors.primary;
    ctx.lineWidth = px(oc, 2);
    ctx.stroke();
  };
  if (path.control) {
    ctx.strokeStyle = oc.colors.primary;
    ctx.lineWidth = px(oc, 1);
    ctx.setLineDash([px(oc, 4), px(oc, 4)]);
    ctx.beginPath();
    ctx.moveTo(path.start.x, path.start.y);
    ctx.lineTo(path.control.x, path.control.y);
    ctx.lineTo(path.end.x, path.end.y);
    ctx.stroke();
    ctx.setLineDash([]);
  }
  circle(path.start.x, path.start.y, "#FFFFFF");
  circle(path.end.x, path.end.y, "#FFFFFF");
  if (path.control) circle(path.control.x, path.control.y, theme === "dark" ? "#FBBF24" : "#F59E0B");
}

export function drawTodoDragHandles(ctx: CanvasRenderingContext2D, el: CanvasElement, rows: readonly TodoRow[], oc: OverlayContext): void {
  if (el.type !== "todo" || el.items.length <= 1 || el.locked) return;
  ctx.fillStyle = oc.colors.textSecondary;
  for (const row of rows) {
    const cx = el.x + el.width - 20, cy = row.y + row.height / 2;
    for (let r = -1; r <= 1; r++) {
      for (const c of [-0.5, 0.5]) {
        ctx.beginPath();
        ctx.arc(cx + c * px(oc, 4), cy + r * px(oc, 3), px(oc, 1.5), 0, Math.PI * 2);
        ctx.fill();
      }
    }
  }
}

export function drawTodoReorderIndicator(ctx: CanvasRenderingContext2D, el: CanvasElement, rows: readonly TodoRow[], dragged: number, target: number, oc: OverlayContext): void {
  const from = rows[dragged];
  if (!from) return;
  ctx.fillStyle = oc.colors.primary + "20";
  ctx.fillRect(el.x + 6, from.y, el.width - 12, from.height);
  const to = rows[target];
  if (!to || target === dragged) return;
  const y = target > dragged ? to.y + to.height + 4 : to.y - 4;
  ctx.strokeStyle = oc.colors.primary;
  ctx.fillStyle = oc.colors.primary;
  ctx.lineWidth = px(oc, 2);
  ctx.beginPath();
  ctx.moveTo(el.x + 12, y);
  ctx.lineTo(el.x + el.width - 12, y);
  ctx.stroke();
  for (const x of [el.x + 12, el.x + el.width - 12]) {
    ctx.beginPath();
    ctx.arc(x, y, px(oc, 4), 0, Math.PI * 2);
    ctx.fill();
  }
}

export function drawDropTargetHighlight(ctx: CanvasRenderingContext2D, column: CanvasElement, oc: OverlayContext): void {
  ctx.fillStyle = oc.colors.primary + "1a";
  ctx.fillRect(column.x, column.y, column.width, column.height);
  ctx.strokeStyle = oc.colors.primary;
  ctx.lineWidth = px(oc, 3);
  ctx.strokeRect(column.x, column.y, column.width, column.height);
}

export function drawDetachBadge(ctx: CanvasRenderingContext2D, el: CanvasElement, oc: OverlayContext, theme: "light" | "dark"): void {
  const d = px(oc, 20);
  const cx = el.x + el.width - px(oc, 12), cy = el.y + px(oc, 12);
  ctx.beginPath();
  ctx.arc(cx, cy, d / 2, 0, Math.PI * 2);
  ctx.fillStyle = theme === "dark" ? "rgba(0, 0, 0, 0.7)" : "rgba(255, 255, 255, 0.9)";
  ctx.fill();
  const s = 0.6 * d;
  ctx.strokeStyle = theme === "dark" ? "#FFFFFF" : "#374151";
  ctx.lineWidth = 0.15 * s;
  ctx.lineCap = "round";
  for (const side of [-1, 1]) {
    ctx.beginPath();
    ctx.moveTo(cx + side * (s / 2), cy - 0.15 * s);
    ctx.lineTo(cx + side * 0.15 * s, cy - 0.15 * s);
    ctx.lineTo(cx + side * 0.15 * s, cy + 0.15 * s);
    ctx.lineTo(cx + side * (s / 2), cy + 0.15 * s);
    ctx.stroke();
  }
}

export function drawPlusButton(ctx: CanvasRenderingContext2D, column: CanvasElement, hovered: boolean, oc: OverlayContext, theme: "light" | "dark"): void {
  if (column.type !== "column" || column.locked) return;
  const cx = column.x + column.width / 2, cy = column.y + column.height - column.padding - 12;
  const dark = theme === "dark";
  ctx.beginPath();
  ctx.arc(cx, cy, px(oc, 16), 0, Math.PI * 2);
  ctx.fillStyle = hovered ? oc.colors.primary : dark ? "#2A2A2A" : "#FFFFFF";
  ctx.fill();
  ctx.strokeStyle = dark ? "#404040" : "#D4D4D4";
  ctx.lineWidth = px(oc, 1);
  ctx.stroke();
  const len = px(oc, 12);
  ctx.strokeStyle = hovered ? "#FFFFFF" : dark ? "#A3A3A3" : "#737373";
  ctx.lineWidth = 0.2 * len;
  ctx.lineCap = "round";
  ctx.beginPath();
  ctx.moveTo(cx - len / 2, cy);
  ctx.lineTo(cx + len / 2, cy);
  ctx.moveTo(cx, cy - len / 2);
  ctx.lineTo(cx, cy + len / 2);
  ctx.stroke();
}

export interface HoveredAnchor {
  elementId: string;
  anchor: string;
}

/** Edge anchors of every element; an image's face anchors only while the preview point is near it. */
export function drawAnchorDots(ctx: CanvasRenderingContext2D, el: CanvasElement, previewPoint: { x: number; y: number } | null, hovered: HoveredAnchor | null, oc: OverlayContext): void {
  const styles = {
    named: { r: 4, w: 1.5, fill: "#FFFFFF", stroke: oc.colors.primary, alpha: [1, 1] },
    side: { r: 3, w: 1, fill: "#FFFFFF", stroke: oc.colors.primary, alpha: [1, 1] },
    face: { r: 2, w: 0.5, fill: oc.colors.primary, stroke: oc.colors.primary, alpha: [0.3, 0.4] },
  } as const;
  const dot = (anchor: string, kind: keyof typeof styles) => {
    const st = styles[kind];
    const p = anchorPosition(el, anchor);
    const isHovered = hovered?.elementId === el.id && hovered.anchor === anchor;
    ctx.beginPath();
    ctx.arc(p.x, p.y, px(oc, st.r), 0, Math.PI * 2);
    ctx.globalAlpha = isHovered ? 1 : st.alpha[0];
    ctx.fillStyle = isHovered ? oc.colors.primary : st.fill;
    ctx.fill();
    ctx.globalAlpha = isHovered ? 1 : st.alpha[1];
    ctx.strokeStyle = st.stroke;
    ctx.lineWidth = px(oc, st.w);
    ctx.stroke();
    ctx.globalAlpha = 1;
  };
  edgeAnchors(el).forEach((anchor, i) => dot(anchor, i < 12 ? "named" : "side"));
  if (el.type === "image" && previewPoint) {
    const m = px(oc, 40);
    if (previewPoint.x >= el.x - m && previewPoint.x <= el.x + el.width + m && previewPoint.y >= el.y - m && previewPoint.y <= el.y + el.height + m) {
      for (const anchor of faceAnchors(el)) dot(anchor, "face");
    }
  }
}

export function drawConnectorPreview(ctx: CanvasRenderingContext2D, from: { x: number; y: number }, to: { x: number; y: number }, oc: OverlayContext): void {
  ctx.save();
  ctx.globalAlpha = 0.6;
  ctx.strokeStyle = oc.colors.primary;
  ctx.lineWidth = px(oc, 2);
  ctx.setLineDash([px(oc, 6), px(oc, 4)]);
  ctx.beginPath();
  ctx.moveTo(from.x, from.y);
  ctx.lineTo(to.x, to.y);
  ctx.stroke();
  ctx.restore();
}


