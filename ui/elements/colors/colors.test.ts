import { afterEach, describe, expect, it } from "vitest";
import {
  contrastTextColor, isCssColor, isHexColor, mixColors, normalizeHexColor, outlineColor, parsePastedColor, relativeLuminance,
} from "./colorText";
import {
  CANVAS_BACKGROUNDS, COLOR_FAMILIES, DEFAULT_NOTE_ENTRY, DEFAULT_NOTE_SLOT_PALETTE, DEFAULT_TODO_SLOT_PALETTE, NOTE_COLORS, TODO_COLORS,
  migrateLegacyDefaultColor, normalizeSlotPalette,
} from "./families";
import { contextMenuSlotColors, getNotePalette, getTodoPalette, resolveElementColors, setUserSlotPalettes } from "./resolve";

describe("hex colours", () => {
  it.each([
    ["#abc", true], ["#AbCdEf", true], ["#aabbccdd", true], ["#abcd", false], ["#abcde", false], ["abc", false], ["#ggg", false], ["", false],
  ])("isHexColor(%s) is %s", (text, expected) => {
    expect(isHexColor(text)).toBe(expected);
  });

  it.each([
    ["#F0a", "#ff00aa"], ["#ABCDEF", "#abcdef"], ["#AABBCCDD", "#aabbccdd"], ["#abcd", "#abcd"], ["red", "red"],
  ])("normalizeHexColor(%s) is %s", (text, expected) => {
    expect(normalizeHexColor(text)).toBe(expected);
  });

  it("accepts CSS colour forms for settings and refuses plain text", () => {
    for (const ok of ["#fff", "rgb(1, 2, 3)", "rgba(1,2,3,0.5)", "hsl(210, 50%, 40%)", "hsla(1, 2%, 3%, 1)", "var(--surface)"]) expect(isCssColor(ok)).toBe(true);
    for (const bad of ["", "   ", "#abcd", "not a colour", 42]) expect(isCssColor(bad)).toBe(false);
  });
});

describe("parsePastedColor", () => {
  it.each([
    ["#ABC", "#aabbcc"],
    ["#abcd", "#aabbccdd"],
    ["  #A1B2C3  ", "#a1b2c3"],
    ["#11223344", "#11223344"],
    ["rgb(255, 0, 0)", "#ff0000"],
    ["RGB(0,128,255)", "#0080ff"],
    ["rgba(255, 0, 0, 0.5)", "#ff000080"],
    ["rgba(0, 0, 0, 7)", "#000000ff"],
    ["rgba(0, 0, 0, nope)", "#000000ff"],
    ["rgb(300, 0, 0)", "#ff0000"],
    ["hsl(0, 100%, 50%)", "#ff0000"],
    ["hsl(210,50%,40%)", "#336699"],
    ["hsl(120, 100%, 25%)", "#008000"],
    ["HSLA(240, 100%, 50%, 0)", "#0000ff00"],
    ["hsl(0, 0%, 150%)", "#ffffff"],
    ["hsl(480, 100%, 50%)", "#00ff00"],
  ])("%s → %s", (text, expected) => {
    expect(parsePastedColor(text)).toBe(expected);
  });

  it.each(["red", "#abcde", "rgb(1, 2)", "rgb(1000, 0, 0)", "hsl(0, 100, 50)", "", "#"])("refuses %s", (text) => {
    expect(parsePastedColor(text)).toBeNull();
  });
});

describe("luminance rules", () => {
  it.each([
    ["#F2DD9D", "#000"], ["#2c7a7b", "#fff"], ["#121314", "#fff"], ["#FAFAF9", "#000"], ["#fff", "#000"], ["#000", "#fff"],
  ])("contrastTextColor(%s) is %s", (color, expected) => {
    expect(contrastTextColor(color)).toBe(expected);
  });

  it("outline colours stand out from their colour by a contrast ratio of at least 3", () => {
    const ratio = (a: string, b: string) => {
      const [x, y] = [relativeLuminance(a), relativeLuminance(b)];
      return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
    };
    for (const family of COLOR_FAMILIES) {
      for (const color of [family.light.fill, family.dark.fill, family.light.wash]) {
        const outline = outlineColor(color);
        expect(isHexColor(outline)).toBe(true);
        expect(ratio(outline, color)).toBeGreaterThanOrEqual(3);
      }
    }
    // Mid grey cannot reach 3 against white or black until far along the mix.
    expect(outlineColor("#ffffff")).not.toBe("#ffffff");
    expect(outlineColor("not hex")).toBe("#ffffff");
  });

  it("mixes each channel toward the other colour, rounded", () => {
    expect(mixColors("#000000", "#ffffff", 0.5)).toBe("#808080");
    expect(mixColors("#102030", "#102030", 0.45)).toBe("#102030");
    expect(mixColors("#fff", "#000", 0.45)).toBe("#8c8c8c");
    expect(mixColors("bad", "#000", 0.5)).toBe("bad");
  });
});

describe("derived colour sets", () => {
  it("notes use fill/fillStrong/edge/mark/ink and to-dos wash/fill, in family order", () => {
    expect(NOTE_COLORS.map((c) => c.id)).toEqual(["butter", "clay", "blush", "orchid", "iris", "sky", "sage", "stone"]);
    expect(NOTE_COLORS[0]).toMatchObject({ name: "Butter", background: "#F2DD9D", backgroundStrong: "#E7CE81", border: "#C4A953", accent: "#916C00", text: "#483500" });
    expect(TODO_COLORS[5]).toMatchObject({ name: "Sky", background: "#DEF8FF", backgroundStrong: "#A6E8FF", border: "#5EB6E6" });
    expect(DEFAULT_NOTE_SLOT_PALETTE[7]!.dark).toMatchObject({ background: "#3B362E", text: "#E8E4DC" });
    expect(DEFAULT_TODO_SLOT_PALETTE[0]!.dark.background).toBe("#26200B");
    expect(CANVAS_BACKGROUNDS.light[0]).toEqual({ id: "paper", name: "Paper", color: "#FAFAF9" });
    expect(CANVAS_BACKGROUNDS.dark.map((b) => b.name)).toEqual(["Ink", "Slate", "Navy", "Forest", "Wine", "Midnight"]);
  });

  it.each([
    ["#FDF6D3", "note", "#F2DD9D"],
    ["#4a1c28", "note", "#FFC7CF"],
    ["#D1D4EF", "note", "#D2D9FF"],
    ["#FFFFFF", "todo", "#F7F3EC"],
    ["#182840", "todo", "#DEF8FF"],
    ["#FDF6D3", "todo", "#FDF6D3"],
    ["#123456", "note", "#123456"],
  ] as const)("legacy %s (%s) becomes %s", (color, kind, expected) => {
    expect(migrateLegacyDefaultColor(color, kind)).toBe(expected);
  });

  it("keeps 8-slot palettes, cuts 10 to 8 and refuses other sizes", () => {
    const of = (n: number) => Array.from({ length: n }, (_, i) => i);
    expect(normalizeSlotPalette(of(8))).toEqual(of(8));
    expect(normalizeSlotPalette(of(10))).toEqual(of(8));
    for (const n of [0, 7, 9, 11]) expect(normalizeSlotPalette(of(n))).toBeNull();
    expect(normalizeSlotPalette(null)).toBeNull();
  });
});

describe("resolveElementColors", () => {
  const fallback = { background: "#010101", text: "#fefefe" };
  const palette = DEFAULT_NOTE_SLOT_PALETTE;

  it.each([
    ["a slot index takes that slot whatever the colour", { colorSlotIndex: 2, color: "#F2DD9D" }, "light", palette[2]!.light],
    ["a slot index in the dark theme takes the dark entry", { colorSlotIndex: 3 }, "dark", palette[3]!.dark],
    ["an out-of-range slot with an unmatched colour draws the colour", { colorSlotIndex: 9, color: "#123456" }, "light", { background: "#123456", text: "#fff" }],
    ["a dark fill follows its slot into the light theme", { color: "#413611" }, "light", palette[0]!.light],
    ["colour matching ignores case", { color: "#ffc7cf" }, "dark", palette[2]!.dark],
    ["a colour that is no slot background is drawn as itself", { color: "#fcf3da" }, "light", { background: "#fcf3da", text: "#000" }],
    ["nothing at all takes the fallback", {}, "light", fallback],
  ] as const)("%s", (_name, element, theme, expected) => {
    expect(resolveElementColors(element, palette, theme, fallback)).toEqual(expected);
  });

  it("treats a missing palette as empty", () => {
    expect(resolveElementColors({ colorSlotIndex: 0 }, undefined, "light", DEFAULT_NOTE_ENTRY)).toBe(DEFAULT_NOTE_ENTRY);
  });
});

describe("active palettes", () => {
  afterEach(() => setUserSlotPalettes({ note: null, todo: null }));

  it("answers the built-in palettes until the settings hand over their own", () => {
    expect(getNotePalette("light")[0]!.background).toBe("#F2DD9D");
    expect(getTodoPalette("dark")[0]!.background).toBe("#26200B");
    const own = DEFAULT_NOTE_SLOT_PALETTE.map((slot, i) => (i === 0 ? { light: { background: "#111111", text: "#fff" }, dark: slot.dark } : slot));
    setUserSlotPalettes({ note: own });
    expect(getNotePalette("light")[0]!.background).toBe("#111111");
    expect(getTodoPalette("light")[0]!.background).toBe("#FCF3DA");
  });

  it("context menu colours: one per slot for the theme; an empty palette offers built-in note colours and no to-do colours", () => {
    expect(contextMenuSlotColors("todo", "dark")[1]).toEqual({ label: "Color 2", slotIndex: 1, background: "#2D1C10", border: "#75492A" });
    setUserSlotPalettes({ note: [], todo: [] });
    expect(contextMenuSlotColors("note", "dark").map((e) => e.background)).toEqual(NOTE_COLORS.map((c) => c.background));
    expect(contextMenuSlotColors("todo", "dark")).toEqual([]);
  });
});
