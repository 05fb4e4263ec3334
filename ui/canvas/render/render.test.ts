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
