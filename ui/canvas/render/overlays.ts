/**
 * Marks drawn over the elements when the canvas is interactive. Every
 * routine draws in world units under the frame transform; screen-pixel
 * lengths are divided by the zoom. More overlays (column plus buttons, drop
 * highlights, anchor dots) register through `registerOverlay` and run after
 * the built-in ones.
 */
import type { CanvasElement } from "@/elements/schema";
import { lookupFor, resolveConnector } from "@/elements/anchors";
import type { Rect } from "../geometry/bounds";
import { roundRectPath } from "./context";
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

export { roundRectPath };

/** An extra overlay drawn after the built-in ones, in world units. */
export type OverlayRenderer = (ctx: CanvasRenderingContext2D, frame: OverlayFrame) => void;

export interface OverlayFrame extends OverlayContext {
  elements: readonly CanvasElement[];
  sortedElements: readonly CanvasElement[];
  selectedIds: ReadonlySet<string>;
  visibleIds: ReadonlySet<string> | null;
  theme: "light" | "dark";
  readOnly: boolean;
}

const extraOverlays: OverlayRenderer[] = [];
export function registerOverlay(renderer: OverlayRenderer): () => void {
  extraOverlays.push(renderer);
  return () => {
    const i = extraOverlays.indexOf(renderer);
    if (i >= 0) extraOverlays.splice(i, 1);
  };
}
export const registeredOverlays = (): readonly OverlayRenderer[] => extraOverlays;
