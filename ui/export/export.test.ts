import { describe, expect, it } from "vitest";
import { exportCanvasSize, getExportBounds } from "./bounds";
import {
  INITIAL_CHOICES, base64Utf8, buildExportFileName, encoderQuality, optionsFromChoices, pdfPageSize, savedFileName,
  withFormat, withTransparent, type ExportFormat,
} from "./options";
import { swatch } from "./testElements";

describe("export bounds and canvas size", () => {
  const one = [swatch("a", { x: 0, y: 0, width: 100, height: 50 })];

  it.each([
    { scale: 1, size: [140, 90] },
    { scale: 2, size: [280, 180] },
    { scale: 0.5, size: [70, 45] },
    { scale: 1.3, size: [182, 117] },
  ])("a 100×50 element at scale $scale gives $size", ({ scale, size }) => {
    const bounds = getExportBounds(one, 20)!;
    expect(bounds).toEqual({ x: -20, y: -20, width: 140, height: 90 });
    const { width, height } = exportCanvasSize(bounds, scale);
    expect([width, height]).toEqual(size);
  });

  it.each([
    { rotation: 90, box: { x: 5, y: -45, width: 90, height: 140 } },
    { rotation: 360, box: { x: -20, y: -20, width: 140, height: 90 } },
    { rotation: 0, box: { x: -20, y: -20, width: 140, height: 90 } },
    { rotation: 180, box: { x: -20, y: -20, width: 140, height: 90 } },
  ])("rotation $rotation counts the rotated box", ({ rotation, box }) => {
    const bounds = getExportBounds([swatch("a", { x: 0, y: 0, width: 100, height: 50, rotation })], 20)!;
    for (const key of ["x", "y", "width", "height"] as const) expect(bounds[key]).toBeCloseTo(box[key], 9);
    expect(exportCanvasSize(bounds, 1)).toEqual({ width: box.width, height: box.height });
  });

  it("unites every element box and has none for an empty board", () => {
    const bounds = getExportBounds([
      swatch("a", { x: -50, y: 10, width: 20, height: 20 }),
      swatch("b", { x: 100, y: 200, width: 30, height: 40 }),
    ], 20);
    expect(bounds).toEqual({ x: -70, y: -10, width: 220, height: 270 });
    expect(getExportBounds([], 20)).toBeNull();
  });

  it("rounds fractional pixel sizes up", () => {
    const bounds = getExportBounds([swatch("a", { x: 0, y: 0, width: 10.2, height: 10.7 })], 0)!;
    expect(exportCanvasSize(bounds, 1)).toEqual({ width: 11, height: 11 });
  });
});

describe("export option rules", () => {
  it("switches the transparent background off for JPEG and PDF and keeps it for PNG", () => {
    const transparent = withTransparent(INITIAL_CHOICES, true);
    expect(transparent.transparent).toBe(true);
    expect(withFormat(transparent, "png").transparent).toBe(true);
    expect(withFormat(transparent, "jpeg").transparent).toBe(false);
    expect(withFormat(transparent, "pdf").transparent).toBe(false);
    expect(withTransparent(withFormat(INITIAL_CHOICES, "jpeg"), true).transparent).toBe(false);
  });

  it("hands the flow the dialog's choices with fixed padding", () => {
    expect(optionsFromChoices(INITIAL_CHOICES)).toEqual({ format: "png", quality: 0.92, scale: 1, transparent: false, includeGrid: false, padding: 20 });
    expect(optionsFromChoices({ ...INITIAL_CHOICES, format: "jpeg", qualityPercent: 55, scale: 2.4, includeGrid: true, transparent: true }))
      .toEqual({ format: "jpeg", quality: 0.55, scale: 2.4, transparent: false, includeGrid: true, padding: 20 });
  });

  it.each([
    { qualityPercent: 5, scale: 0.1, quality: 0.1, outScale: 0.5 },
    { qualityPercent: 150, scale: 9, quality: 1, outScale: 3 },
    { qualityPercent: 66.6, scale: 1.26, quality: 0.67, outScale: 1.3 },
  ])("clamps quality $qualityPercent% and scale $scale to the dialog's ranges", ({ qualityPercent, scale, quality, outScale }) => {
    const options = optionsFromChoices({ ...INITIAL_CHOICES, format: "jpeg", qualityPercent, scale });
    expect(options.quality).toBeCloseTo(quality, 9);
    expect(options.scale).toBeCloseTo(outScale, 9);
  });

  it.each([
    [undefined, 0.92],
    [Number.NaN, 0.92],
    [-0.5, 0],
    [1.5, 1],
    [0.3, 0.3],
  ])("the JPEG encoder takes quality %s as %s", (given, taken) => {
    expect(encoderQuality(given)).toBe(taken);
  });
});

describe("export file names and paths", () => {
  it.each<[string, ExportFormat, string]>([
    ["a/b:c", "jpeg", "a_b_c.jpg"],
    ["   ", "png", "board.png"],
    ["Untitled Board", "pdf", "Untitled Board.pdf"],
    ['<>:"/\\|?*', "png", "_________.png"],
    ["  Mood  ", "pdf", "Mood.pdf"],
    ["tab\u0001name", "png", "tab\u0001name.png"],
  ])("board %j as %s is saved as %j", (name, format, file) => {
    expect(buildExportFileName(name, format)).toBe(file);
  });

  it.each([
    ["/home/me/out/board.png", "board.png"],
    ["C:\\Users\\me\\board.pdf", "board.pdf"],
    ["/home/me/out/", "fallback.png"],
  ])("names %j after its last segment", (path, name) => {
    expect(savedFileName(path, "fallback.png")).toBe(name);
  });

  it("encodes the path header as padded standard Base64 of UTF-8", () => {
    expect(base64Utf8("/tmp/a.png")).toBe("L3RtcC9hLnBuZw==");
    expect(atob(base64Utf8("/tmp/é?>.png"))).toBe(String.fromCharCode(...new TextEncoder().encode("/tmp/é?>.png")));
    expect(base64Utf8("/tmp/é?>.png")).toMatch(/^[A-Za-z0-9+/]+=*$/);
  });
});

describe("PDF page size", () => {
  it.each([
    [{ width: 1000, height: 800 }, { width: 750, height: 600 }],
    [{ width: 140, height: 90 }, { width: 105, height: 67.5 }],
  ])("a %o pixel canvas gives a %o point page", (canvas, page) => {
    expect(pdfPageSize(canvas)).toEqual(page);
  });
});
