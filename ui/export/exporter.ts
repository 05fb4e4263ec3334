/**
 * Draws a board's elements into an offscreen canvas with the canvas's own
 * element renderer, and turns that canvas into PNG or JPEG bytes or into a
 * one-page PDF. Drawing yields to the event loop between batches so a large
 * board does not freeze the window.
 */
import type { CanvasElement } from "@/elements/schema";
import { yieldToEventLoop } from "@/app/utils/yieldToEventLoop";
import type { DrawElementContext, ImageMap } from "@/canvas/render/context";
import { drawElement } from "@/canvas/render/elementRenderers";
import { boardRenderers } from "@/features/boardRenderers";
import { drawGrid } from "@/canvas/render/grid";
import { CANVAS_THEME_COLORS, type Theme } from "@/canvas/render/theme";
import { preloadCanvasFonts } from "@/canvas/text/fonts";
import { DEFAULT_NOTE_SLOT_PALETTE, DEFAULT_TODO_SLOT_PALETTE } from "@/elements/colors/families";
import { exportCanvasSize, getExportBounds } from "./bounds";
import { EXPORT_GRID_SIZE, encoderQuality, pdfPageSize, type ExportFormat } from "./options";

export interface RenderOptions {
  theme: Theme;
  imageCache: ImageMap;
  scale: number;
  padding: number;
  transparent: boolean;
  includeGrid: boolean;
}

export interface ImageRenderOptions extends RenderOptions {
  format: ExportFormat;
  quality?: number;
}

export interface ExportCanvas {
  width: number;
  height: number;
  getContext(kind: "2d"): CanvasRenderingContext2D | null;
  toBlob(callback: (blob: Blob | null) => void, type?: string, quality?: number): void;
}

/** What the exporter needs of the web view; tests hand in their own. */
export interface ExporterDeps {
  createCanvas(width: number, height: number): ExportCanvas;
  /** Lets the event loop run between batches. */
  yieldToEventLoop(): Promise<void>;
  loadFonts(): Promise<void>;
  loadPdfLib(): Promise<PdfLib>;
}

/** The part of pdf-lib the exporter uses. */
export interface PdfLib {
  PDFDocument: {
    create(): Promise<{
      addPage(size: [number, number]): { drawImage(image: unknown, box: { x: number; y: number; width: number; height: number }): void };
      embedPng(png: Uint8Array): Promise<unknown>;
      save(): Promise<Uint8Array>;
    }>;
  };
}

export const ELEMENTS_PER_BATCH = 10;

export const browserExporterDeps: ExporterDeps = {
  createCanvas: (width, height) => Object.assign(document.createElement("canvas"), { width, height }),
  yieldToEventLoop,
  loadFonts: preloadCanvasFonts,
  // pdf-lib is a chunk of its own, fetched on the first PDF export.
  loadPdfLib: () => import("pdf-lib") as unknown as Promise<PdfLib>,
};

export async function renderElementsForExport(
  elements: readonly CanvasElement[],
  options: RenderOptions,
  deps: ExporterDeps = browserExporterDeps,
): Promise<ExportCanvas | null> {
  await deps.loadFonts().catch(() => undefined);
  const bounds = getExportBounds(elements, options.padding);
  if (!bounds) return null;
  const size = exportCanvasSize(bounds, options.scale);
  if (!(size.width > 0) || !(size.height > 0)) return null;
  const canvas = deps.createCanvas(size.width, size.height);
  const ctx = canvas.getContext("2d");
  if (!ctx) return null;

  const colors = CANVAS_THEME_COLORS[options.theme];
  ctx.save();
  ctx.scale(options.scale, options.scale);
  if (options.transparent) {
    ctx.clearRect(0, 0, bounds.width, bounds.height);
  } else {
    ctx.fillStyle = colors.canvasBackground;
    ctx.fillRect(0, 0, bounds.width, bounds.height);
  }
  ctx.translate(-bounds.x, -bounds.y);
  if (options.includeGrid) {
    drawGrid(ctx, { zoom: 1, pixelRatio: options.scale }, { enabled: true, size: EXPORT_GRID_SIZE }, bounds, options.theme, colors);
  }

  // Array sort is stable: equal zIndex values keep the list order.
  const ordered = [...elements].sort((a, b) => a.zIndex - b.zIndex);
  const dc: DrawElementContext = {
    isSelected: false,
    viewport: { zoom: 1, panX: 0, panY: 0, pixelRatio: options.scale, tierPixelRatio: options.scale },
    theme: options.theme,
    colors,
    images: options.imageCache,
    editingTodoId: null,
    editingColumnId: null,
    allElements: elements,
    palettes: { note: DEFAULT_NOTE_SLOT_PALETTE, todo: DEFAULT_TODO_SLOT_PALETTE },
    renderers: boardRenderers,
  };
  for (let start = 0; start < ordered.length; start += ELEMENTS_PER_BATCH) {
    for (const el of ordered.slice(start, start + ELEMENTS_PER_BATCH)) drawElement(ctx, el, dc);
    if (start + ELEMENTS_PER_BATCH < ordered.length) await deps.yieldToEventLoop();
  }
  ctx.restore();
  return canvas;
}

export function encodeCanvas(canvas: ExportCanvas, format: ExportFormat, quality?: number): Promise<Blob> {
  return new Promise((resolve, reject) => {
    const done = (blob: Blob | null) => (blob ? resolve(blob) : reject(new Error("Failed to create blob from canvas")));
    if (format === "jpeg") canvas.toBlob(done, "image/jpeg", encoderQuality(quality));
    else canvas.toBlob(done, "image/png");
  });
}

async function renderOrFail(elements: readonly CanvasElement[], options: RenderOptions, deps: ExporterDeps): Promise<ExportCanvas> {
  const canvas = await renderElementsForExport(elements, options, deps);
  if (!canvas) throw new Error("Failed to render board to canvas");
  return canvas;
}

export async function exportAsImage(
  elements: readonly CanvasElement[],
  options: ImageRenderOptions,
  deps: ExporterDeps = browserExporterDeps,
): Promise<Blob | null> {
  if (elements.length === 0) return null;
  const canvas = await renderOrFail(elements, options, deps);
  return encodeCanvas(canvas, options.format, options.quality);
}

export async function exportAsPdf(
  elements: readonly CanvasElement[],
  options: RenderOptions,
  deps: ExporterDeps = browserExporterDeps,
): Promise<Blob | null> {
  if (elements.length === 0) return null;
  const canvas = await renderOrFail(elements, options, deps);
  const { PDFDocument } = await deps.loadPdfLib();
  const page = pdfPageSize(canvas);
  const doc = await PDFDocument.create();
  const pdfPage = doc.addPage([page.width, page.height]);
  const png = new Uint8Array(await (await encodeCanvas(canvas, "png")).arrayBuffer());
  const image = await doc.embedPng(png);
  pdfPage.drawImage(image, { x: 0, y: 0, width: page.width, height: page.height });
  const bytes = await doc.save();
  return new Blob([bytes as Uint8Array<ArrayBuffer>], { type: "application/pdf" });
}
