/** What one element draw needs besides the element; the export passes its own. */
import type { CanvasElement } from "@/elements/schema";
import type { CanvasThemeColors, Theme } from "./theme";
import type { ElementRendererOverrides } from "./elementRenderers";

export interface RenderViewport {
  zoom: number;
  panX: number;
  panY: number;
  pixelRatio: number;
  tierPixelRatio: number;
}

/** A drawable image as kept by the image cache (full image once loaded, else its thumbnail). */
export type DrawableImage = CanvasImageSource & { complete?: boolean; naturalWidth?: number; naturalHeight?: number };

export interface ImageMap {
  get(src: string): DrawableImage | undefined;
}

/** Picks what to draw for a picture at a target width in device pixels; `src` keys its downscaled copies. */
export interface ImageVariantPicker {
  (image: DrawableImage, targetWidth: number, src?: string): DrawableImage;
}

export interface DrawElementContext {
  isSelected: boolean;
  viewport: RenderViewport;
  theme: Theme;
  colors: CanvasThemeColors;
  images: ImageMap;
  editingTodoId: string | null;
  editingColumnId: string | null;
  allElements: readonly CanvasElement[];
  palettes: { note?: unknown; todo?: unknown };
  /** Picks the best downscaled variant for a target width (the image cache's; identity by default). */
  pickVariant?: ImageVariantPicker;
  /** Drawers that replace the built-in one of their element type (the board page's rich notes, link previews). */
  renderers?: ElementRendererOverrides;
}

export function roundRectPath(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, r: number): void {
  const radius = Math.max(0, Math.min(r, w / 2, h / 2));
  ctx.beginPath();
  ctx.moveTo(x + radius, y);
  ctx.arcTo(x + w, y, x + w, y + h, radius);
  ctx.arcTo(x + w, y + h, x, y + h, radius);
  ctx.arcTo(x, y + h, x, y, radius);
  ctx.arcTo(x, y, x + w, y, radius);
  ctx.closePath();
}
