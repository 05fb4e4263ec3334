import { describe, expect, it } from "vitest";
import { caretFromPoint, todoCaretAt } from "./caret";

const measure = (t: string) => t.length * 10;

describe("caret from a point", () => {
  it.each([
    ["hello world", 1000, 24, 0, 0, 0],
    ["hello world", 1000, 24, 14, 0, 1],
    ["hello world", 1000, 24, 16, 5, 2],
    ["hello world", 1000, 24, 500, 0, 11],
    ["hello world", 60, 24, 0, 30, 6],
    ["hello world", 60, 24, 25, 30, 9],
    ["hello world", 60, 24, 4, 999, 6],
    ["a\n\nb", 100, 24, 0, 50, 3],
    ["a\n\nb", 100, 24, 50, 24, 2],
    ["", 100, 24, 50, 50, 0],
  ])("%j at width %d, line %d, point (%d, %d) is %d", (text, width, lh, x, y, caret) => {
    expect(caretFromPoint(text, width, lh, x, y, measure)).toBe(caret);
  });

  it("finds the to-do item under the point and the caret in its text", () => {
    const todo = {
      id: "t", type: "todo" as const, x: 0, y: 0, width: 300, height: 100, rotation: 0, zIndex: 1,
      items: [{ id: "a", text: "first", completed: false }, { id: "b", text: "second", completed: false, indent: 1 }],
    };
    // rows start at 12 and 12 + 24 + 8 = 44; item 2's text starts at 12 + 20 + 20 + 12 = 64
    expect(todoCaretAt(todo, { x: 44 + 21, y: 20 }, measure)).toEqual({ index: 0, caret: 2 });
    expect(todoCaretAt(todo, { x: 64 + 31, y: 50 }, measure)).toEqual({ index: 1, caret: 3 });
    expect(todoCaretAt(todo, { x: 0, y: 500 }, measure)).toEqual({ index: 1, caret: 0 });
  });
});
