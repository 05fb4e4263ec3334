import { describe, expect, it } from "vitest";
import { parseInlineMarkup, parseNoteContent } from "./noteMarkup";
import { drawNoteLines, layoutNoteText, noteLinesHeight, type FontMeasurer } from "./noteLayout";

// 10 px per character in the body font, scaled by size; bold is wider, so
// the layout has to measure with the font a piece is drawn in.
const measure: FontMeasurer = (text, font) => {
  const size = Number(/(\d+)px/.exec(font)![1]);
  return Array.from(text).length * (size / 16) * 10 * (font.includes("700") ? 1.2 : 1);
};

const runs = (line: string) => parseInlineMarkup(line).map((r) => `${r.bold ? "B" : ""}${r.italic ? "I" : ""}:${r.text}`);

describe("inline markup", () => {
  it.each([
    ["a *b* c **d**", ["a ", "I:b", " c ", "B:d"]],
    ["***both*** and ___under___", ["BI:both", " and ", "BI:under"]],
    ["__bold__ _it_", ["B:bold", " ", "I:it"]],
    ["no markup here", [":no markup here"]],
    ["** empty ** stays", ["B: empty ", " stays"]],
    ["**", [":**"]],
    ["*a_b*", ["I:a_b"]],
    ["_a*b_ *c*", ["I:a*b", " ", "I:c"]],
    ["**a *b* c**", ["*", "I:a ", "b", "I: c", "*"]],
  ])("%j gives %j", (line, expected) => {
    expect(runs(line)).toEqual(expected.map((e) => (e.includes(":") ? e : `:${e}`)));
  });

  it("stops after a thousand matches and keeps the rest as plain text", () => {
    const line = "*a* ".repeat(1_100);
    const parsed = parseInlineMarkup(line);
    expect(parsed.filter((r) => r.italic)).toHaveLength(1_000);
    expect(parsed.map((r) => r.text).join("").length).toBeGreaterThan(0);
    expect(parsed[parsed.length - 1]!.italic).toBe(false);
  });
});

describe("note content tokens", () => {
  it("reads headings, bullets, plain lines and line breaks", () => {
    expect(parseNoteContent("# Big\r\nplain **bold**\r- point\n#### four\n#nospace")).toEqual([
      { kind: "heading", level: 1, text: "Big" },
      { kind: "break" },
      { kind: "text", runs: [{ text: "plain ", bold: false, italic: false }, { text: "bold", bold: true, italic: false }] },
      { kind: "break" },
      { kind: "bullet", text: "point", runs: [{ text: "point", bold: false, italic: false }] },
      { kind: "break" },
      { kind: "text", runs: [{ text: "#### four", bold: false, italic: false }] },
      { kind: "break" },
      { kind: "text", runs: [{ text: "#nospace", bold: false, italic: false }] },
    ]);
  });

  it("uses only the first 10,000 characters", () => {
    const tokens = parseNoteContent("x".repeat(12_000));
    expect(tokens).toHaveLength(1);
    expect(tokens[0]!.kind === "text" && tokens[0]!.runs[0]!.text.length).toBe(10_000);
  });
});

describe("note layout", () => {
  it("lays out a heading, a styled text line and a bullet", () => {
    const lines = layoutNoteText("# Big\nplain **bold** and *it*\n- point", 1_000, 16, measure);
    expect(lines.map((l) => [l.kind, l.size, l.text])).toEqual([
      ["heading", 24, "Big"],
      ["text", 16, "plain bold and it"],
      ["bullet", 16, "point"],
    ]);
    expect(lines[0]!.segments).toEqual([{ text: "Big", bold: true, italic: false, width: 3 * 15 * 1.2 }]);
    expect(lines[1]!.segments.map((s) => [s.text, s.bold, s.italic])).toEqual([
      ["plain ", false, false],
      ["bold", true, false],
      [" and ", false, false],
      ["it", false, true],
    ]);
  });

  it("wraps words at the width, bullets 16 narrower with continuation lines", () => {
    const lines = layoutNoteText("aaa bbb ccc\n- ddd eee", 75, 16, measure);
    expect(lines.map((l) => [l.kind, l.text])).toEqual([
      ["text", "aaa bbb"],
      ["text", "ccc"],
      ["bullet", "ddd"],
      ["continuation", "eee"],
    ]);
  });

  it("breaks a word wider than the line by characters and continues after the last piece", () => {
    const lines = layoutNoteText("abcdefghij k", 40, 16, measure);
    expect(lines.map((l) => l.text)).toEqual(["abcd", "efgh", "ij k"]);
  });

  it("keeps blank lines between paragraphs but drops leading ones", () => {
    const lines = layoutNoteText("\n\none\n\ntwo", 500, 16, measure);
    expect(lines.map((l) => l.text)).toEqual(["one", "", "two"]);
  });

  it("skips the line break right after a heading or bullet", () => {
    const lines = layoutNoteText("## Head\nbody\n- item\nafter", 500, 16, measure);
    expect(lines.map((l) => [l.kind, l.text])).toEqual([
      ["heading", "Head"],
      ["text", "body"],
      ["bullet", "item"],
      ["text", "after"],
    ]);
  });

  it("measures heights from the line advances", () => {
    expect(noteLinesHeight([])).toBe(0);
    expect(noteLinesHeight([{ kind: "text", size: 16 }])).toBe(32);
    // heading 24 + 8, text 16 + 4, then twice the last size
    expect(noteLinesHeight([{ kind: "heading", size: 24 }, { kind: "text", size: 16 }, { kind: "bullet", size: 16 }])).toBe(32 + 20 + 32);
  });

  it("draws bullets with a glyph and indents continuation lines", () => {
    const calls: Array<[string, number, number]> = [];
    const ctx = { font: "", fillStyle: "", textBaseline: "top" as CanvasTextBaseline, textAlign: "left" as CanvasTextAlign, fillText: (t: string, x: number, y: number) => calls.push([t, x, y]) };
    drawNoteLines(ctx, layoutNoteText("# H\n- ddd eee", 75, 16, measure), 10, 100, 16, "#000");
    expect(calls).toEqual([
      ["H", 10, 124],
      ["•", 10, 100 + 32 + 16],
      ["ddd", 26, 148],
      ["eee", 26, 148 + 20],
    ]);
  });
});
