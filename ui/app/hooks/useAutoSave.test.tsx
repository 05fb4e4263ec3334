import { describe, expect, it, vi } from "vitest";
import { renderHook } from "@testing-library/react";
import type { AutoSaveSource } from "./autoSaver";
import { useAutoSave, type AutoSaveBinding } from "./useAutoSave";
import { HeldEditorError, registerCommitBeforeSwitch, runSaveBeforeLeaving, runSaveBeforeSwitch } from "./saveBeforeSwitch";

/** A board whose element list the test replaces, as an editor's commit does. */
function boardBinding() {
  const listeners = new Set<() => void>();
  let source: AutoSaveSource = { boardId: "b1", elements: [{ id: "n1", content: "" }], loadGeneration: 1, readOnly: false };
  const saved: unknown[] = [];
  const binding: AutoSaveBinding = {
    subscribe: (l) => (listeners.add(l), () => listeners.delete(l)),
    getSource: () => source,
    save: vi.fn(async () => void saved.push(source.elements)),
  };
  const change = (content: string) => {
    source = { ...source, elements: [{ id: "n1", content }] };
    listeners.forEach((l) => l());
  };
  return { binding, change, saved };
}

describe("the flush before a board is left", () => {
  it.each([
    ["another board opens", runSaveBeforeSwitch],
    ["the page is hidden or the window closes", runSaveBeforeLeaving],
  ])("saves what an editor committed a moment before %s", async (_label, leave) => {
    const board = boardBinding();
    renderHook(() => useAutoSave(board.binding, { delay: 60_000 }));
    // The commit lands in the store right before the flush, with no render in between.
    const release = registerCommitBeforeSwitch(() => (board.change("typed"), null));
    await leave();
    release();
    expect(board.saved).toEqual([[{ id: "n1", content: "typed" }]]);
  });

  it("refuses to leave while the editor holds text that cannot be saved, but saves on the way out of the page", async () => {
    const board = boardBinding();
    renderHook(() => useAutoSave(board.binding, { delay: 60_000 }));
    board.change("earlier edit");
    const release = registerCommitBeforeSwitch(() => "A note cannot contain <");
    await expect(runSaveBeforeSwitch()).rejects.toBeInstanceOf(HeldEditorError);
    expect(board.saved).toEqual([]);
    await runSaveBeforeLeaving();
    release();
    expect(board.saved).toEqual([[{ id: "n1", content: "earlier edit" }]]);
  });
});
