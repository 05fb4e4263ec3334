import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createClickToEdit, createLongPress } from "./pointerHelpers";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("long press", () => {
  it.each([
    ["a still touch fires after 500 ms", "touch", [], true],
    ["a mouse never fires", "mouse", [], false],
    ["moving 9 px cancels", "pen", [{ clientX: 9, clientY: 0 }], false],
    ["moving 8 px does not cancel", "touch", [{ clientX: 8, clientY: 0 }], true],
  ] as const)("%s", (_name, pointerType, moves, fires) => {
    const onLongPress = vi.fn();
    const lp = createLongPress({ onLongPress });
    lp.onPointerDown({ pointerType, clientX: 0, clientY: 0 });
    for (const m of moves) lp.onPointerMove(m);
    vi.advanceTimersByTime(499);
    expect(onLongPress).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(onLongPress).toHaveBeenCalledTimes(fires ? 1 : 0);
  });
});

describe("click to edit", () => {
  it("opens the editor after 300 ms unless a new press or movement cancels it", () => {
    const onEdit = vi.fn();
    const c = createClickToEdit(onEdit);
    c.handlePointerDownForEdit("a");
    vi.advanceTimersByTime(200);
    c.handlePointerDownForEdit("b");
    vi.advanceTimersByTime(300);
    expect(onEdit.mock.calls).toEqual([["b"]]);
    c.handlePointerDownForEdit("c");
    c.cancelClickToEdit();
    vi.advanceTimersByTime(1000);
    expect(onEdit).toHaveBeenCalledTimes(1);
  });
});
