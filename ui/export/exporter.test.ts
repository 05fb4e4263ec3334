import { beforeEach, describe, expect, it, vi } from "vitest";
import { PDFDocument } from "pdf-lib";
import type { CanvasElement } from "@/elements/schema";
import type { DrawElementContext } from "@/canvas/render/context";
import { CANVAS_THEME_COLORS } from "@/canvas/render/theme";
import { swatch } from "./testElements";

const drawn: Array<{ id: string; dc: DrawElementContext }> = [];
const grids: unknown[][] = [];
vi.mock("@/canvas/render/elementRenderers", () => ({
  drawElement: (_ctx: unknown, el: CanvasElement, dc: DrawElementContext) => void drawn.push({ id: el.id, dc }),
}));
vi.mock("@/canvas/render/grid", () => ({ drawGrid: (...args: unknown[]) => void grids.push(args.slice(1)) }));

import { exportAsImage, exportAsPdf, renderElementsForExport, type ExporterDeps as Deps, type ExportCanvas, type PdfLib } from "./exporter";

// A 1×1 PNG, so the real PDF library has a picture to embed.
const PNG_1X1 = Uint8Array.from(atob("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="), (c) => c.charCodeAt(0));

type Call = [string, ...unknown[]];

function fakeCanvas(options: { context?: boolean; blob?: boolean; log: Call[] }): (w: number, h: number) => ExportCanvas {
  return (width, height) => {
    const ctx = new Proxy({} as Record<string, unknown>, {
      get: (target, key: string) => {
        if (key in target) return target[key];
        return (...args: unknown[]) => void options.log.push([key, ...args]);
      },
      set: (target, key: string, value) => {
        options.log.push([`set ${key}`, value]);
        target[key] = value;
        return true;
      },
    }) as unknown as CanvasRenderingContext2D;
    return {
      width,
      height,
      getContext: () => (options.context === false ? null : ctx),
      toBlob: (done, type, quality) => {
        options.log.push(["toBlob", type, quality]);
        done(options.blob === false ? null : new Blob([PNG_1X1], { type: type ?? "image/png" }));
      },
    };
  };
}

function deps(log: Call[], extra: Partial<Deps> & { context?: boolean; blob?: boolean } = {}): Deps {
  return {
    createCanvas: fakeCanvas({ context: extra.context, blob: extra.blob, log }),
    yieldToEventLoop: async () => void log.push(["yield"]),
    loadFonts: async () => void log.push(["fonts"]),
    loadPdfLib: extra.loadPdfLib ?? (async () => ({ PDFDocument }) as unknown as PdfLib),
  };
}

const images = new Map();
const base = { theme: "light" as const, imageCache: images, scale: 1, padding: 20, transparent: false, includeGrid: false };

beforeEach(() => {
  drawn.length = 0;
  grids.length = 0;
});

describe("drawing the export canvas", () => {
  it("draws by zIndex, keeping list order for ties, in batches of 10 with a yield between batches", async () => {
    const zOf = (i: number) => (i % 3 === 0 ? 5 : i % 3 === 1 ? 1 : 5);
    const list = Array.from({ length: 25 }, (_, i) => swatch(`e${i}`, { x: i, y: 0, width: 10, height: 10, zIndex: zOf(i) }));
    const log: Call[] = [];
    const canvas = await renderElementsForExport(list, { ...base, scale: 2 }, deps(log));
    expect(canvas).not.toBeNull();
    const expected = [...list].sort((a, b) => a.zIndex - b.zIndex).map((e) => e.id);
    expect(drawn.map((d) => d.id)).toEqual(expected);
    expect(log.filter(([k]) => k === "yield")).toHaveLength(2);
    const firstYield = log.findIndex(([k]) => k === "yield");
    expect(log[0]![0]).toBe("fonts");
    expect(firstYield).toBeGreaterThan(0);
    // Each element sees the export's own view: zoom 1, no pan, density = scale, nothing selected.
    const dc = drawn[0]!.dc;
    expect(dc.viewport).toEqual({ zoom: 1, panX: 0, panY: 0, pixelRatio: 2, tierPixelRatio: 2 });
    expect(dc.isSelected).toBe(false);
    expect(dc.allElements).toBe(list);
    expect(dc.images).toBe(images);
    expect(dc.editingTodoId).toBeNull();
  });

  it.each([
    { theme: "light" as const, transparent: false, first: ["set fillStyle", CANVAS_THEME_COLORS.light.canvasBackground] },
    { theme: "dark" as const, transparent: false, first: ["set fillStyle", "#121314"] },
    { theme: "light" as const, transparent: true, first: ["clearRect", 0, 0, 140, 90] },
  ])("fills the $theme background unless transparent ($transparent)", async ({ theme, transparent, first }) => {
    const log: Call[] = [];
    const canvas = await renderElementsForExport([swatch("a", { x: 0, y: 0, width: 100, height: 50 })], { ...base, theme, transparent, scale: 2 }, deps(log));
    expect([canvas!.width, canvas!.height]).toEqual([280, 180]);
    const ops = log.filter(([k]) => k !== "fonts");
    expect(ops[0]).toEqual(["save"]);
    expect(ops[1]).toEqual(["scale", 2, 2]);
    expect(ops[2]).toEqual(first);
    if (!transparent) expect(ops[3]).toEqual(["fillRect", 0, 0, 140, 90]);
    expect(ops).toContainEqual(["translate", 20, 20]);
    expect(log.filter(([k]) => k === "fillRect" || k === "clearRect")).toHaveLength(1);
    expect(ops.at(-1)).toEqual(["restore"]);
  });

  it("draws the grid of 20 units over the bounds only when asked", async () => {
    const list = [swatch("a", { x: 0, y: 0, width: 100, height: 50 })];
    await renderElementsForExport(list, base, deps([]));
    expect(grids).toHaveLength(0);
    await renderElementsForExport(list, { ...base, includeGrid: true, theme: "dark", scale: 3 }, deps([]));
    expect(grids).toEqual([[
      { zoom: 1, pixelRatio: 3 }, { enabled: true, size: 20 }, { x: -20, y: -20, width: 140, height: 90 }, "dark", CANVAS_THEME_COLORS.dark,
    ]]);
  });
});

describe("encoding", () => {
  const one = [swatch("a", { x: 0, y: 0, width: 100, height: 50 })];

  it.each([
    { format: "png" as const, quality: 0.5, call: ["toBlob", "image/png", undefined] },
    { format: "jpeg" as const, quality: 0.5, call: ["toBlob", "image/jpeg", 0.5] },
    { format: "jpeg" as const, quality: 7, call: ["toBlob", "image/jpeg", 1] },
    { format: "jpeg" as const, quality: undefined, call: ["toBlob", "image/jpeg", 0.92] },
  ])("$format with quality $quality encodes as $call", async ({ format, quality, call }) => {
    const log: Call[] = [];
    const blob = await exportAsImage(one, { ...base, format, quality }, deps(log));
    expect(blob).toBeInstanceOf(Blob);
    expect(log.filter(([k]) => k === "toBlob")).toEqual([call]);
  });

  it("answers none for no elements and fails with the step's text otherwise", async () => {
    expect(await exportAsImage([], { ...base, format: "png" }, deps([]))).toBeNull();
    expect(await exportAsPdf([], base, deps([]))).toBeNull();
    await expect(exportAsImage(one, { ...base, format: "png" }, deps([], { context: false }))).rejects.toThrow("Failed to render board to canvas");
    await expect(exportAsPdf(one, base, deps([], { context: false }))).rejects.toThrow("Failed to render board to canvas");
    await expect(exportAsImage(one, { ...base, format: "jpeg" }, deps([], { blob: false }))).rejects.toThrow("Failed to create blob from canvas");
    const unavailable = deps([], { loadPdfLib: () => Promise.reject(new Error("chunk failed")) });
    await expect(exportAsPdf(one, base, unavailable)).rejects.toThrow("chunk failed");
  });

  it("wraps the canvas as a PNG in a one-page PDF of 0.75 point per pixel", async () => {
    const log: Call[] = [];
    const list = [swatch("a", { x: 0, y: 0, width: 960, height: 760 })];
    const blob = await exportAsPdf(list, { ...base, transparent: false }, deps(log));
    expect(blob!.type).toBe("application/pdf");
    expect(log.filter(([k]) => k === "toBlob")).toEqual([["toBlob", "image/png", undefined]]);
    const bytes = new Uint8Array(await blob!.arrayBuffer());
    expect(new TextDecoder().decode(bytes.slice(0, 5))).toBe("%PDF-");
    const doc = await PDFDocument.load(bytes);
    expect(doc.getPageCount()).toBe(1);
    expect(doc.getPage(0).getSize()).toEqual({ width: 750, height: 600 });
    expect(doc.getTitle()).toBeUndefined();
  });
});
