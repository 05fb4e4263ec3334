import { describe, expect, it } from "vitest";
import type { Board } from "@/app/records/board";
import { BoardOrderError, initialKeys, isValidSortKey, keyBetween, keysBetween, SMALLEST_INTEGER } from "./sortKeys";
import { planMove, sortSiblings } from "./boardOrder";

// The worked examples the core's sort-key tests use too.
describe("sort keys", () => {
  it.each([
    [null, null, "a0"],
    ["a0", null, "a1"],
    [null, "a0", "Zz"],
    ["a0", "a1", "a0V"],
    ["a1", "a2", "a1V"],
    ["a0", "a0V", "a0G"],
    ["a0V", "a1", "a0l"],
    ["a0", "a01", "a00V"],
    [null, "a0V", "a0"],
    ["az", null, "b00"],
    ["Zz", null, "a0"],
    [null, SMALLEST_INTEGER + "V", SMALLEST_INTEGER + "G"],
  ])("keyBetween(%s, %s) = %s", (lower, upper, expected) => {
    expect(keyBetween(lower, upper)).toBe(expected);
  });

  it("keysBetween and initialKeys", () => {
    expect(keysBetween("a1", "a2", 5)).toEqual(["a18", "a1G", "a1V", "a1d", "a1l"]);
    expect(keysBetween("a0", "a1", 3)).toEqual(["a0G", "a0V", "a0l"]);
    expect(keysBetween(null, "a0", 3)).toEqual(["Zx", "Zy", "Zz"]);
    expect(keysBetween("a0", null, 3)).toEqual(["a1", "a2", "a3"]);
    expect(initialKeys(5)).toEqual(["a0", "a1", "a2", "a3", "a4"]);
    expect(initialKeys(62).at(-1)).toBe("az");
    expect(initialKeys(63).at(-1)).toBe("b00");
  });

  it("validity", () => {
    const long128 = "a0" + "V".repeat(126);
    for (const bad of ["", "a", "b0", "a00", "a0!", "0a", long128 + "V", SMALLEST_INTEGER, 7]) expect(isValidSortKey(bad)).toBe(false);
    for (const good of ["a0", "Zz", "a0V", long128, SMALLEST_INTEGER + "V"]) expect(isValidSortKey(good)).toBe(true);
  });

  it.each([
    [() => keyBetween("a1", "a1"), "bounds_unordered", "a1 >= a1"],
    [() => keyBetween("a1", "a0V"), "bounds_unordered", "a1 >= a0V"],
    [() => keyBetween(null, "A" + "0".repeat(25) + "1"), "no_room_below", undefined],
    [() => keyBetween("a00", null), "bound_invalid_lower", 'invalid sort key for the lower bound: "a00"'],
    [() => keysBetween("a0", "a1", -1), "count_invalid", "n must be a non-negative integer: -1"],
    [() => keysBetween("x", "a1", 0), "bound_invalid_lower", undefined],
  ])("refusal %#", (run, code, message) => {
    try {
      run();
      expect.unreachable();
    } catch (error) {
      expect(error).toBeInstanceOf(BoardOrderError);
      expect((error as BoardOrderError).code).toBe(code);
      if (message) expect((error as Error).message).toBe(message);
    }
  });

  it("repeated placement above a0 runs out after 756 keys", () => {
    let upper = "a1";
    let count = 0;
    for (;;) {
      try {
        upper = keyBetween("a0", upper);
        count++;
      } catch (error) {
        expect((error as BoardOrderError).code).toBe("key_too_long");
        break;
      }
    }
    expect(count).toBe(756);
  });
});

const board = (id: string, extra: Partial<Board> = {}): Board => ({ id, name: id, createdAt: "", updatedAt: "", ...extra });

describe("planMove", () => {
  it("places between keyed siblings with a single write", () => {
    const boards = [board("A", { sortKey: "a0" }), board("B", { sortKey: "a1" }), board("C", { sortKey: "a2" }), board("M", { sortKey: "a3" })];
    expect(planMove(boards, { boardId: "M", parentId: null, afterId: "A", beforeId: "B" }, null).writes).toEqual([{ id: "M", sortKey: "a0V" }]);
  });

  it("keys keyless siblings first when moving to the end", () => {
    const boards = [board("R"), board("P", { sortKey: "a0" }), board("Q"), board("M", { parentId: "X" }), board("X")];
    const plan = planMove(boards, { boardId: "M", parentId: null, afterId: null, beforeId: null }, null);
    // X is keyless too: it sorts by id after Q and R.
    expect(plan.writes).toEqual([
      { id: "Q", sortKey: "a1" },
      { id: "R", sortKey: "a2" },
      { id: "X", sortKey: "a3" },
      { id: "M", sortKey: "a4", parentId: null },
    ]);
  });

  it("renumbers the folder on duplicate keys and on keys past the threshold", () => {
    const dup = [board("A", { sortKey: "a0" }), board("B", { sortKey: "a0" }), board("M", { sortKey: "a5" })];
    expect(planMove(dup, { boardId: "M", parentId: null, afterId: "A", beforeId: "B" }, null).writes).toEqual([
      { id: "A", sortKey: "a0" },
      { id: "M", sortKey: "a1" },
      { id: "B", sortKey: "a2" },
    ]);
    const tight = [board("A", { sortKey: "a0" }), board("B", { sortKey: "a0" + "0".repeat(47) + "1" }), board("M", { sortKey: "a5" })];
    const writes = planMove(tight, { boardId: "M", parentId: null, afterId: "A", beforeId: "B" }, null).writes;
    expect(writes.map((w) => w.sortKey)).toEqual(["a0", "a1", "a2"]);
  });

  it.each([
    [{ boardId: "nope", parentId: null }, "board_unknown"],
    [{ boardId: "M", parentId: null, afterId: "M" }, "neighbour_self"],
    [{ boardId: "M", parentId: null, afterId: "ghost" }, "neighbour_unknown"],
    [{ boardId: "M", parentId: null, afterId: "S" }, "neighbour_foreign_owner"],
    [{ boardId: "M", parentId: null, afterId: "T" }, "neighbour_other_template_group"],
    [{ boardId: "M", parentId: null, afterId: "C" }, "neighbour_other_folder"],
    [{ boardId: "M", parentId: null, afterId: "B", beforeId: "A" }, "neighbour_swapped"],
  ])("refuses %o with %s", (move, code) => {
    const boards = [
      board("A", { sortKey: "a0" }),
      board("B", { sortKey: "a1" }),
      board("M", { sortKey: "a2" }),
      board("S", { userId: "other" }),
      board("T", { isTemplate: true }),
      board("C", { parentId: "A" }),
    ];
    expect(() => planMove(boards, move, null)).toThrow(expect.objectContaining({ code }));
  });

  it("sorts own boards first, then keyed, then by tie-break id", () => {
    const list = [board("z", { userId: "other", sortKey: "a0" }), board("c"), board("b", { cloudId: "a" }), board("d", { sortKey: "a1" }), board("e", { sortKey: "a0" })];
    expect(sortSiblings(list, "me").map((b) => b.id)).toEqual(["e", "d", "b", "c", "z"]);
  });
});
