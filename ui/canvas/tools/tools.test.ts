import { describe, expect, it } from "vitest";
import { todoDragTarget } from "./todoItemDragTool";

const rows = [0, 32, 64, 96].map((y) => ({ y, height: 24 }));

describe("to-do item drag target", () => {
  it.each([
    ["no offset keeps the item", 1, 0, 1],
    ["a small move keeps the item", 1, 10, 1],
    ["moving past the next centre targets it", 1, 33, 2],
    ["moving below the last item targets the last index", 0, 500, 3],
    ["moving up past an earlier centre targets the first such item", 3, -70, 1],
    ["moving above the first item targets index 0", 3, -500, 0],
  ])("%s", (_name, dragged, offset, expected) => {
    expect(todoDragTarget(rows, dragged, offset)).toBe(expected);
  });

  it("always answers 0 for a single item", () => {
    expect(todoDragTarget(rows.slice(0, 1), 0, 100)).toBe(0);
  });
});
