import { describe, expect, it } from "vitest";
import { parseElements } from "@/elements/schema";
import { findOverlappingElements } from "./shadows";
import { shadowShape } from "./shadowTiles";
import { columnCountLabel, linkAddressText, swatchCodeColor } from "./elementRenderers";

const box = (id: string, x: number, y: number, z: number, extra: Record<string, unknown> = {}) =>
  ({ id, type: "swatch", x, y, width: 100, height: 100, rotation: 0, zIndex: z, color: "#000", ...extra });

describe("overlap set for shadows", () => {
  it.each([
    ["touching edges cast nothing", [box("a", 0, 0, 1), box("b", 100, 0, 2)], []],
    ["overlapping by one unit, the upper one casts", [box("a", 0, 0, 1), box("b", 99, 0, 2)], ["b"]],
    ["the lower one never casts on the upper", [box("a", 0, 0, 3), box("b", 50, 50, 2)], ["a"]],
    ["equal zIndex casts nothing", [box("a", 0, 0, 1), box("b", 50, 50, 1)], []],
    ["overlap across cell borders is found", [box("a", 250, 250, 1), box("b", 300, 300, 2)], ["b"]],
  ])("%s", (_name, elements, expected) => {
    expect([...findOverlappingElements(parseElements(elements))].sort()).toEqual(expected);
  });

  it("gives tiles to rounded kinds and untitled swatches only", () => {
    expect(["note", "todo", "column", "link", "image", "connector"].map((type) => shadowShape({ type }))).toEqual([
      { radius: 8, outset: 0.5 }, { radius: 8, outset: 0.5 }, { radius: 8, outset: 1 }, { radius: 8, outset: 1 }, null, null,
    ]);
    expect([shadowShape({ type: "swatch" }), shadowShape({ type: "swatch", title: "t" })]).toEqual([{ radius: 0, outset: 1 }, null]);
  });
});

describe("element text rules", () => {
  it.each([
    ["#ffffff", "#000000"], ["#fff", "#000000"], ["#2c7a7b", "#ffffff"], ["#888888", "#ffffff"], ["#999999", "#000000"], ["nope", "#ffffff"],
  ])("swatch code on %s is %s", (color, expected) => {
    expect(swatchCodeColor(color)).toBe(expected);
  });

  it.each([
    ["https://example.com/", "example.com"],
    ["https://example.com/a/very/long/path/name/here", "example.com/a/very/long/path/na"],
    ["not a url but a rather long piece of text", "not a url but a rather long pi"],
  ])("address line of %s", (url, expected) => {
    expect(linkAddressText(url)).toBe(expected);
  });

  it.each([[1, "1 item"], [3, "3 items"]])("column count %d", (n, label) => {
    expect(columnCountLabel(n)).toBe(label);
  });
});

describe("grid pattern tiles", async () => {
  const { patternTileSide } = await import("./grid");
  it.each([
    ["size 20 at ratio 1.25 is a 125-pixel tile", 20, 5, 1.25, 125],
    ["size 20 at ratio 1 is 100 pixels", 20, 5, 1, 100],
    ["a tile that is not a whole number of pixels falls back to lines", 20, 5, 1.333, null],
    ["a fractional grid size falls back to lines", 12.5, 5, 1, null],
    ["a fractional multiplier falls back to lines", 20, 2.5, 1, null],
  ])("%s", (_name, size, m, r, expected) => {
    expect(patternTileSide(size, m, r)).toBe(expected);
  });
});

describe("far-out level of detail", async () => {
  const { drawElement } = await import("./elementRenderers");
  const { CANVAS_THEME_COLORS } = await import("./theme");
  /** A 2D context that records the names of the drawing calls made on it. */
  function recordingContext() {
    const calls: string[] = [];
    const state: Record<string | symbol, unknown> = { globalAlpha: 1 };
    const ctx = new Proxy(state, {
      get: (target, key) => {
        if (key === "measureText") return (t: string) => ({ width: t.length * 8 });
        if (key === "createLinearGradient") return () => ({ addColorStop: () => undefined });
        if (key in target) return target[key];
        return (..._args: unknown[]) => void calls.push(String(key));
      },
      set: (target, key, value) => ((target[key] = value), true),
    });
    return { ctx: ctx as unknown as CanvasRenderingContext2D, calls };
  }
  const draw = (element: Record<string, unknown>, zoom: number) => {
    const { ctx, calls } = recordingContext();
    const [el] = parseElements([{ id: "e", x: 0, y: 0, width: 160, height: 100, rotation: 0, zIndex: 1, ...element }]);
    drawElement(ctx, el!, {
      isSelected: false, viewport: { zoom, panX: 0, panY: 0, pixelRatio: 1, tierPixelRatio: 1 }, theme: "light", colors: CANVAS_THEME_COLORS.light,
      images: { get: () => undefined }, editingTodoId: null, editingColumnId: null, allElements: [], palettes: {},
    });
    return calls;
  };
  const todo = { type: "todo", items: [{ id: "a", text: "Open", completed: false }, { id: "b", text: "Done", completed: true }] };
  const link = { type: "link", linkType: "url", url: "https://example.com/", label: "Example" };

  it.each([
    ["a to-do at zoom 1 has rounded corners, check marks and text", todo, 1, ["arcTo", "lineTo", "fillText"], []],
    ["a to-do at zoom 0.1 is square boxes without marks or text", todo, 0.1, ["fillRect"], ["arcTo", "lineTo", "fillText", "stroke"]],
    ["a link glyph at zoom 1 is drawn", link, 1, ["arc", "fillText"], []],
    ["a link glyph at zoom 0.1 is too small to draw", link, 0.1, ["fillRect"], ["arc", "arcTo", "stroke", "fillText"]],
    ["a swatch code fits a swatch 100 high at zoom 1", { type: "swatch", color: "#2c7a7b" }, 1, ["fillText"], []],
    ["a swatch 100 high at zoom 0.19 cannot hold its code", { type: "swatch", color: "#2c7a7b" }, 0.19, ["fillRect"], ["fillText"]],
  ])("%s", (_name, element, zoom, present, absent) => {
    const calls = draw(element, zoom);
    for (const name of present) expect(calls).toContain(name);
    for (const name of absent) expect(calls).not.toContain(name);
  });
});

describe("shadows too faint to see", async () => {
  const { shadowPeakAlpha, MIN_VISIBLE_SHADOW_ALPHA } = await import("./shadows");
  it.each([
    // element size in world units, zoom: device sizes and blur 8 ÷ zoom at pixel ratio 1
    ["a note at zoom 1 casts its full shadow", 160, 100, 1, true],
    ["a note at zoom 0.25 still casts a visible one", 160, 100, 0.25, true],
    ["a note at zoom 0.15 still casts a visible one", 240, 150, 0.15, true],
    ["a note at zoom 0.1 casts one under one percent", 160, 100, 0.1, false],
    ["a large column at zoom 0.1 still casts one", 400, 600, 0.1, true],
  ])("%s", (_name, w, h, zoom, visible) => {
    expect(shadowPeakAlpha(w * zoom, h * zoom, 8 / zoom) >= MIN_VISIBLE_SHADOW_ALPHA).toBe(visible);
  });

  it("peaks at the shadow alpha for shapes far larger than the blur", () => {
    expect(shadowPeakAlpha(1000, 1000, 8)).toBeCloseTo(0.15, 6);
  });
});
