import { beforeEach, describe, expect, it } from "vitest";
import { parseElement, type ElementOf } from "@/elements/schema";
import { layoutCacheForTests } from "./layoutCache";
import { getTodoEditorLayout, getTodoItemRows, layoutNoteContent, todoCheckboxIndexAt, todoContentHeight, todoDragHandleIndexAt, todoItemIndexAtY, truncateText, wrapLines } from "./textLayout";

// Every character is 10 units wide.
const measure = (t: string) => t.length * 10;
const ctx = { measureText: (t: string) => ({ width: measure(t) }) };

beforeEach(() => layoutCacheForTests.clear());

describe("shortening", () => {
  it.each([
    ["", 50, ""],
    ["exactly", 70, "exactly"],
    ["exactlyx", 70, "exac..."],
    ["abc", 25, "..."],
  ])("%j in %d → %j", (text, width, expected) => {
    expect(truncateText(ctx, text, width, "f")).toBe(expected);
  });
});

describe("to-do wrapping rule", () => {
  it.each([
    ["", 100, []],
    ["one two three", 70, ["one two", "three"]],
    ["a\n\nb", 100, ["a", "", "b"]],
    ["abcdefghijkl", 50, ["abcde", "fghij", "kl"]],
    ["hi abcdefghijkl x", 50, ["hi", "abcde", "fghij", "kl x"]],
  ])("%j at %d", (text, width, expected) => {
    expect(wrapLines(text, width, measure)).toEqual(expected);
  });
});

const todo = (items: { text: string; indent?: number }[], title?: string) =>
  parseElement({ id: "t", type: "todo", x: 0, y: 100, width: 200, height: 200, rotation: 0, zIndex: 1, title,
    items: items.map((it, i) => ({ id: `i${i}`, completed: false, ...it })) }) as ElementOf<"todo">;

describe("to-do geometry", () => {
  it("moves rows below a long word down by its extra lines", () => {
    // Text width at indent 0: 200 − 56 = 144 → 14 characters per line.
    const rows = getTodoItemRows(todo([{ text: "x".repeat(40) }, { text: "" }]), measure);
    expect(rows).toEqual([{ itemIndex: 0, y: 112, height: 72 }, { itemIndex: 1, y: 192, height: 24 }]);
  });

  it("starts rows below the title bar and puts text at the same offset within a row", () => {
    const withTitle = getTodoItemRows(todo([{ text: "a" }], "T"), measure);
    const without = getTodoItemRows(todo([{ text: "a" }]), measure);
    expect(withTitle[0]!.y - without[0]!.y).toBe(28);
  });

  it.each([
    ["above the first row", 0, 0],
    ["in the gap after the first row", 140, 0],
    ["on the second row", 150, 1],
    ["below the last row", 999, 1],
  ])("double-click %s edits item", (_name, y, expected) => {
    expect(todoItemIndexAtY(getTodoItemRows(todo([{ text: "a" }, { text: "b" }]), measure), y)).toBe(expected);
  });

  it("finds check boxes by indent and drag handles by row", () => {
    const t = todo([{ text: "a" }, { text: "b", indent: 1 }]);
    const rows = getTodoItemRows(t, measure);
    expect(todoCheckboxIndexAt(t, rows, 12, 112)).toBe(0);
    expect(todoCheckboxIndexAt(t, rows, 12, 144)).toBe(-1);
    expect(todoCheckboxIndexAt(t, rows, 32, 144)).toBe(1);
    expect(todoCheckboxIndexAt(t, rows, -1, 112)).toBe(-1);
    expect(todoDragHandleIndexAt(t, rows, 180, 150)).toBe(1);
    expect(todoDragHandleIndexAt(t, rows, 150, 150)).toBe(-1);
    expect(todoItemIndexAtY([], 5)).toBe(0);
  });

  it("agrees between content height and editor layout", () => {
    const t = todo([{ text: "x".repeat(40) }, { text: "y" }], "T");
    const layout = getTodoEditorLayout(t, measure)!;
    expect(layout.itemYPositions).toEqual([40, 120]);
    expect(layout.totalContentHeight).toBe(todoContentHeight(t.items, t.width, measure, true));
  });
});

describe("layout cache", () => {
  it("lays a note out again once the fonts have loaded", () => {
    let calls = 0;
    const counting = { measureText: (t: string) => (calls++, { width: measure(t) }) };
    layoutNoteContent(counting, "some words here", 100, 16);
    const first = calls;
    layoutNoteContent(counting, "some words here", 100, 16);
    expect(calls).toBe(first);
    layoutCacheForTests.bumpEpoch();
    layoutNoteContent(counting, "some words here", 100, 16);
    expect(calls).toBeGreaterThan(first);
  });

  it("keeps at most 500 entries", () => {
    for (let i = 0; i < 600; i++) truncateText(ctx, `text ${i}`, 1000, "f");
    expect(layoutCacheForTests.size()).toBe(500);
  });
});
