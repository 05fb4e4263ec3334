import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AutoSaver, getUnsavedBoardElements, type AutoSaveSource } from "./autoSaver";

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  vi.stubGlobal("fetch", () => Promise.resolve(new Response("null")));
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

function rig(save: (boardId: string) => Promise<void> = () => Promise.resolve()) {
  const saves: string[] = [];
  const errors: Array<[string, string]> = [];
  const onSaved = vi.fn();
  const saver = new AutoSaver({
    save: (id) => { saves.push(id); return save(id); },
    onSaved,
    notifyError: (title, message) => errors.push([title, message]),
  });
  let source: AutoSaveSource = { boardId: "b1", elements: [], loadGeneration: 1, readOnly: false };
  saver.update(source);
  const change = (over: Partial<AutoSaveSource> = {}) => {
    source = { ...source, elements: [...(source.elements ?? []), {}], ...over };
    saver.update(source);
  };
  return { saver, saves, errors, onSaved, change, set: (next: Partial<AutoSaveSource>) => { source = { ...source, ...next }; saver.update(source); } };
}

describe("autosave timing", () => {
  it("two changes 300 ms apart produce one save, 500 ms after the second", async () => {
    const { saves, change, onSaved } = rig();
    change();
    await vi.advanceTimersByTimeAsync(300);
    change();
    await vi.advanceTimersByTimeAsync(499);
    expect(saves).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(saves).toEqual(["b1"]);
    expect(onSaved).toHaveBeenCalledWith("b1");
  });

  it("a load of another board before the timer fires saves nothing under the new board", async () => {
    const { saves, change, set } = rig();
    change();
    set({ boardId: "b2", elements: [{}], loadGeneration: 2 });
    await vi.advanceTimersByTimeAsync(1000);
    expect(saves).toEqual([]);
  });

  it("the same list again is no change, and read-only boards are never saved", async () => {
    const { saves, change, set, saver } = rig();
    set({});
    await vi.advanceTimersByTimeAsync(1000);
    change({ readOnly: true });
    await vi.advanceTimersByTimeAsync(1000);
    expect(saves).toEqual([]);
    expect(saver.state.isDirty).toBe(false);
  });
});

describe("one save at a time", () => {
  it("a request during a save runs exactly once more after it", async () => {
    const pending: Array<() => void> = [];
    const { saves, change, saver } = rig(() => new Promise<void>((resolve) => pending.push(resolve)));
    change();
    await vi.advanceTimersByTimeAsync(500);
    change();
    await vi.advanceTimersByTimeAsync(500);
    change();
    await vi.advanceTimersByTimeAsync(500);
    expect(saves).toEqual(["b1"]);
    pending.shift()?.();
    await vi.advanceTimersByTimeAsync(0);
    expect(saves).toEqual(["b1", "b1"]);
    pending.shift()?.();
    await vi.advanceTimersByTimeAsync(0);
    expect(saves).toHaveLength(2);
    expect(saver.state).toMatchObject({ isDirty: false, isSaving: false, savedGeneration: 2 });
  });

  it("flush saves at once and resolves after the save", async () => {
    const { saves, change, saver } = rig();
    change();
    await saver.flush();
    expect(saves).toEqual(["b1"]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(saves).toEqual(["b1"]);
  });
});

describe("a save the core refuses", () => {
  it("keeps the board dirty, shows the core's message once per board and message, and retries on the next change", async () => {
    let failure: string | null = "Element validation failed: note text may not contain <";
    const { saves, errors, change, saver, onSaved } = rig(() => (failure ? Promise.reject(failure) : Promise.resolve()));
    change();
    await vi.advanceTimersByTimeAsync(500);
    expect(saver.state.isDirty).toBe(true);
    change();
    await vi.advanceTimersByTimeAsync(500);
    expect(saves).toEqual(["b1", "b1"]);
    expect(errors).toEqual([["Changes could not be saved", "Element validation failed: note text may not contain <"]]);
    failure = "Failed to write board file: disk full";
    change();
    await vi.advanceTimersByTimeAsync(500);
    expect(errors.map((e) => e[1])).toEqual(["Element validation failed: note text may not contain <", "Failed to write board file: disk full"]);
    expect(onSaved).not.toHaveBeenCalled();
    failure = null;
    await saver.flush();
    expect(saves).toHaveLength(4);
    expect(saver.state.isDirty).toBe(false);
    expect(onSaved).toHaveBeenCalledTimes(1);
  });

  it("passes a refused flush on, so the board is not left with its edits unsaved, while a timed save only reports it", async () => {
    const unhandled = vi.fn();
    process.on("unhandledRejection", unhandled);
    try {
      const { change, saver, errors } = rig(() => Promise.reject("Failed to create temp file: Permission denied"));
      change();
      await vi.advanceTimersByTimeAsync(500);
      expect(errors).toHaveLength(1);
      change();
      await expect(saver.flush()).rejects.toBe("Failed to create temp file: Permission denied");
      expect(saver.state.isDirty).toBe(true);
      await vi.advanceTimersByTimeAsync(0);
      expect(unhandled).not.toHaveBeenCalled();
    } finally {
      process.off("unhandledRejection", unhandled);
    }
  });

  it("shows the same message again for another board", async () => {
    const { errors, change } = rig(() => Promise.reject("refused"));
    change();
    await vi.advanceTimersByTimeAsync(500);
    change({ boardId: "b2", loadGeneration: 2 });
    change();
    await vi.advanceTimersByTimeAsync(500);
    expect(errors).toHaveLength(2);
  });
});

describe("unsaved content", () => {
  it("keeps a refused board's latest elements until a save of that board succeeds", async () => {
    let refuse = true;
    const { change, set, saver } = rig(() => (refuse ? Promise.reject("refused") : Promise.resolve()));
    change();
    await vi.advanceTimersByTimeAsync(500);
    const refused = getUnsavedBoardElements("b1");
    expect(refused).toHaveLength(1);
    change();
    set({ boardId: "b2", elements: [], loadGeneration: 5 });
    expect(getUnsavedBoardElements("b1")).toHaveLength(2);
    refuse = false;
    set({ boardId: "b1", elements: [{}, {}], loadGeneration: 6 });
    change();
    await saver.flush();
    expect(getUnsavedBoardElements("b1")).toBeUndefined();
  });
});
