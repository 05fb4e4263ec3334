import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { boardStore } from "@/boards/store/boardStore";
import { canRedo, canUndo, redo, runAsRemoteBoardPull, startBoardHistory, undo } from "./index";

const BOARD = { id: "11111111-1111-4111-8111-111111111111", name: "A", createdAt: "", updatedAt: "" };
const note = (id: string, x = 0) => ({ id, type: "note", x, y: 0, width: 200, height: 150, rotation: 0, zIndex: 1, title: "", content: "" });
const xOf = (id: string) => boardStore.store.getState().elements.find((el) => el.id === id)?.x;

let stopHistory: () => void = () => undefined;
beforeEach(() => {
  vi.useFakeTimers();
  stopHistory = startBoardHistory();
  boardStore.actions.loadBoard({ board: BOARD, elements: [note("a")] });
});
afterEach(() => {
  vi.advanceTimersByTime(1000);
  stopHistory();
  vi.useRealTimers();
});

describe("the open board's history", () => {
  it("undoes an edit that is still settling, and redoes it", () => {
    expect(canUndo()).toBe(false);
    boardStore.actions.updateElement("a", { x: 30 });
    expect([canUndo(), canRedo()]).toEqual([true, false]);
    undo();
    expect(xOf("a")).toBe(0);
    vi.advanceTimersByTime(600);
    expect([canUndo(), canRedo()]).toEqual([false, true]);
    redo();
    expect(xOf("a")).toBe(30);
  });

  it("keeps the user's history across a reload of the open board run as a remote pull", () => {
    boardStore.actions.updateElement("a", { x: 30 });
    vi.advanceTimersByTime(600);
    runAsRemoteBoardPull(() => boardStore.actions.loadBoard({ board: BOARD, elements: [note("a", 30), note("remote")] }));
    undo();
    expect(boardStore.store.getState().elements.map((el) => [el.id, el.x])).toEqual([["a", 0], ["remote", 0]]);
  });

  it("redoes every step when redo is pressed faster than the undo window", () => {
    for (const x of [10, 20, 30, 40, 50, 60]) {
      boardStore.actions.updateElement("a", { x });
      vi.advanceTimersByTime(600);
    }
    for (let i = 0; i < 6; i += 1) {
      undo();
      vi.advanceTimersByTime(1000);
    }
    expect(xOf("a")).toBe(0);
    // As the shortcut does: a press redoes only while redo is offered.
    const seen: Array<number | undefined> = [];
    for (let i = 0; i < 6; i += 1) {
      if (canRedo()) redo();
      seen.push(xOf("a"));
      vi.advanceTimersByTime(300);
    }
    expect(seen).toEqual([10, 20, 30, 40, 50, 60]);
  });

  it("records nothing once the board page has stopped it", () => {
    boardStore.actions.updateElement("a", { x: 30 });
    vi.advanceTimersByTime(600);
    stopHistory();
    boardStore.actions.updateElement("a", { x: 60 });
    vi.advanceTimersByTime(600);
    expect([canUndo(), canRedo()]).toEqual([true, false]);
    undo();
    expect(xOf("a")).toBe(0);
  });
});
