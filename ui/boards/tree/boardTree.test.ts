import { describe, expect, it } from "vitest";
import type { Board } from "@/app/records/board";
import { buildBoardTree, dropZoneFor, flattenBoardTree, planDropMove, planDropToEnd } from "./boardTree";

const b = (id: string, extra: Partial<Board> = {}): Board => ({ id, name: id, createdAt: "", updatedAt: "", ...extra });

describe("drop zones", () => {
  it.each([
    [9, 40, "above"],
    [10, 40, "center"],
    [30, 40, "center"],
    [31, 40, "below"],
    [7, 20, "above"],
    [8, 20, "center"],
    [12, 20, "center"],
    [13, 20, "below"],
  ] as const)("offset %d in a %d px row is %s", (offset, height, zone) => {
    expect(dropZoneFor(100 + offset, 100, height)).toBe(zone);
  });
});

describe("board tree", () => {
  const boards = [
    b("C", { sortKey: "a2" }),
    b("A", { sortKey: "a0" }),
    b("B", { sortKey: "a1", isCollapsed: false }),
    b("B2", { parentId: "B", sortKey: "a1" }),
    b("B1", { parentId: "B", sortKey: "a0" }),
    b("orphan", { parentId: "gone", sortKey: "a3" }),
  ];
  const tree = buildBoardTree(boards, null);

  it("orders roots and children by key and lifts boards whose parent is missing", () => {
    expect(flattenBoardTree(tree).map((r) => `${r.depth}:${r.board.id}`)).toEqual(["0:A", "0:B", "1:B1", "1:B2", "0:C", "0:orphan"]);
    expect(flattenBoardTree(tree, new Set(["B"])).map((r) => r.board.id)).toEqual(["A", "B", "C", "orphan"]);
  });

  it.each([
    ["above a sibling", "C", "A", "above", { parentId: null, afterId: null, beforeId: "A" }],
    ["below an expanded parent: its first child", "A", "B", "below", { parentId: "B", afterId: null, beforeId: "B1" }],
    ["between children", "C", "B1", "below", { parentId: "B", afterId: "B1", beforeId: "B2" }],
    ["onto itself", "A", "A", "above", null],
    ["into its own subtree", "B", "B1", "above", null],
    ["where it already is", "A", "B", "above", null],
  ] as const)("drop %s", (_label, dragged, target, zone, expected) => {
    const move = planDropMove(tree, dragged, target, zone, null);
    expect(move).toEqual(expected === null ? null : { boardId: dragged, ...expected });
  });

  it("below a collapsed parent lands after it as a sibling", () => {
    const collapsedTree = buildBoardTree(boards.map((x) => (x.id === "B" ? { ...x, isCollapsed: true } : x)), null);
    expect(planDropMove(collapsedTree, "A", "B", "below", null)).toEqual({ boardId: "A", parentId: null, afterId: "B", beforeId: "C" });
  });

  it("to the end of the list", () => {
    expect(planDropToEnd(tree, "B1", null)).toEqual({ boardId: "B1", parentId: null, afterId: "orphan", beforeId: null });
    expect(planDropToEnd(tree, "orphan", null)).toEqual({ boardId: "orphan", parentId: null, afterId: "C", beforeId: null });
  });
});
