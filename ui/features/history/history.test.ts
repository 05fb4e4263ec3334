import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createBoardStore } from "@/boards/store/boardStore";
import { createHistoryStore, MAX_HISTORY_SIZE } from "./historyStore";
import { startHistoryRecorder } from "./recorder";
import { deepEqual } from "./rebase";
import { isRemoteBoardPull, isSilentChange, runAsRemoteBoardPull, runSilently } from "./scopes";

const BOARD = { id: "11111111-1111-4111-8111-111111111111", name: "A", createdAt: "", updatedAt: "" };
const OTHER = { ...BOARD, id: "22222222-2222-4222-8222-222222222222" };
const note = (id: string, x = 0) => ({ id, type: "note", x, y: 0, width: 200, height: 150, title: "", content: id });
const image = (id: string, src: string) => ({ id, type: "image", x: 0, y: 0, width: 100, height: 100, rotation: 0, zIndex: 1, src, originalWidth: 100, originalHeight: 100 });

function setup(elements: unknown[] = [note("a"), note("b")]) {
  const board = createBoardStore();
  board.actions.loadBoard({ board: BOARD, elements });
  const history = createHistoryStore();
  const recorder = startHistoryRecorder(
    {
      getElements: () => board.store.getState().elements,
      getBoardId: () => board.store.getState().currentBoard?.id ?? null,
      getBoardLoadGeneration: () => board.store.getState().boardLoadGeneration,
      subscribe: (listener) => board.store.subscribe(listener),
      isSilentChange,
      isRemoteBoardPull,
    },
    history,
  );
  const restore = (list: readonly unknown[]) => board.actions.setElements(list);
  const xOf = (id: string) => board.store.getState().elements.find((el) => el.id === id)?.x;
  const ids = () => board.store.getState().elements.map((el) => el.id);
  const settle = () => vi.advanceTimersByTime(600);
  const undo = () => {
    const moved = history.undo(restore);
    settle();
    return moved;
  };
  const redo = () => {
    const moved = history.redo(restore);
    settle();
    return moved;
  };
  const move = (id: string, x: number) => {
    board.actions.updateElement(id, { x });
    settle();
  };
  return { board, history, recorder, xOf, ids, undo, redo, move, settle };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("history store", () => {
  it("ignores a push of the current list, drops the redo tail on a new entry and keeps at most 50 entries", () => {
    const history = createHistoryStore();
    const lists = Array.from({ length: 60 }, (_, i) => [{ id: `e${i}` }]);
    history.pushState(lists[0]!);
    history.pushState([...lists[0]!]);
    expect(history.getState().history).toHaveLength(1);

    history.pushState(lists[1]!);
    history.pushState(lists[2]!);
    history.undo(() => undefined);
    vi.advanceTimersByTime(600);
    history.pushState(lists[3]!);
    expect(history.getState().history.map((e) => e.elements)).toEqual([lists[0], lists[1], lists[3]]);
    expect(history.canRedo()).toBe(false);

    for (let i = 4; i < 60; i++) history.pushState(lists[i]!);
    const { history: entries, currentIndex } = history.getState();
    expect(entries).toHaveLength(MAX_HISTORY_SIZE);
    expect(currentIndex).toBe(MAX_HISTORY_SIZE - 1);
    expect(entries[currentIndex]!.elements).toBe(entries.at(-1)!.elements);
    expect(entries.at(-1)!.elements).toEqual(lists[59]);
    expect(entries[0]!.elements).toEqual(lists[10]);
  });

  it("does nothing at either end and ignores pushes during the 600 ms after a step", () => {
    const history = createHistoryStore();
    const seen: unknown[] = [];
    const restore = (list: readonly unknown[]) => seen.push(list);
    expect(history.undo(restore)).toBe(false);
    history.pushState([{ id: "a" }]);
    expect(history.undo(restore)).toBe(false);
    history.pushState([{ id: "b" }]);
    expect(history.redo(restore)).toBe(false);
    expect(history.undo(restore)).toBe(true);
    history.pushState([{ id: "ignored" }]);
    vi.advanceTimersByTime(599);
    history.pushState([{ id: "ignored too" }]);
    expect(history.getState().history).toHaveLength(2);
    vi.advanceTimersByTime(1);
    expect(history.getState().isUndoRedoing).toBe(false);
    expect(seen).toEqual([[{ id: "a" }]]);
  });
});

describe("history recorder", () => {
  it.each([
    { gap: 200, steps: 1 },
    { gap: 600, steps: 3 },
  ])("three drags $gap ms apart make $steps undo step(s)", ({ gap, steps }) => {
    const h = setup();
    for (const x of [10, 20, 30]) {
      h.board.actions.updateElement("a", { x });
      vi.advanceTimersByTime(gap);
    }
    h.settle();
    expect(h.history.getState().currentIndex).toBe(steps);
    h.undo();
    expect(h.xOf("a")).toBe(steps === 1 ? 0 : 20);
  });

  it("starts with nothing to undo, undoes to the loaded state, redoes, and drops the redo step on a new edit", () => {
    const h = setup();
    expect(h.undo()).toBe(false);
    h.move("a", 50);
    expect(h.undo()).toBe(true);
    expect(h.xOf("a")).toBe(0);
    // The restored list holds the entry's very objects, so it is not recorded again.
    expect(h.history.getState().history).toHaveLength(2);
    expect(h.redo()).toBe(true);
    expect(h.xOf("a")).toBe(50);
    h.undo();
    h.move("b", 5);
    expect(h.history.canRedo()).toBe(false);
    h.undo();
    expect([h.xOf("a"), h.xOf("b")]).toEqual([0, 0]);
  });

  it("never records selection or viewport changes", () => {
    const h = setup();
    h.board.actions.selectElements(["a"]);
    h.board.actions.setViewport({ zoom: 2 });
    h.settle();
    expect(h.history.getState().history).toHaveLength(1);
  });

  it("lets a silent change ride along in the next step instead of making its own", () => {
    const h = setup([image("img", "a.png"), note("n")]);
    runSilently(() => h.board.actions.updateElement("img", { src: "a.webp" }));
    h.settle();
    expect(h.history.getState().history).toHaveLength(1);
    h.move("n", 40);
    expect(h.history.getState().history).toHaveLength(2);
    h.undo();
    expect(h.xOf("n")).toBe(0);
  });

  it("starts afresh when another board opens or the board reloads other than by a remote pull", () => {
    const h = setup();
    h.move("a", 10);
    h.board.actions.loadBoard({ board: OTHER, elements: [note("x")] });
    expect(h.history.getState().history).toHaveLength(1);
    expect(h.undo()).toBe(false);
    h.move("x", 10);
    h.board.actions.loadBoard({ board: OTHER, elements: [note("x", 10)] });
    expect(h.history.canUndo()).toBe(false);
    h.board.actions.clearBoard();
    expect(h.history.getState().history.map((e) => e.elements)).toEqual([[]]);
  });

  it("cancels a waiting snapshot when the board changes", () => {
    const h = setup();
    h.board.actions.updateElement("a", { x: 10 });
    h.board.actions.loadBoard({ board: OTHER, elements: [note("x")] });
    h.settle();
    expect(h.history.getState().history).toHaveLength(1);
  });

  it("takes a waiting snapshot on flush, so an undo right after a quick edit reverts that edit", () => {
    const h = setup();
    h.move("a", 10);
    h.board.actions.updateElement("a", { x: 20 });
    expect(h.recorder.hasPendingSnapshot()).toBe(true);
    h.recorder.flush();
    h.undo();
    expect(h.xOf("a")).toBe(10);
    h.redo();
    expect(h.xOf("a")).toBe(20);
  });
});

describe("history rebase after a remote reload", () => {
  const remoteReload = (h: ReturnType<typeof setup>, elements: unknown[]) =>
    runAsRemoteBoardPull(() => h.board.actions.loadBoard({ board: BOARD, elements }));

  it("keeps the user's edits, takes the remote ones into every state and never brings back remotely deleted elements", () => {
    const h = setup([note("a"), note("b"), note("gone")]);
    h.move("b", 10);
    h.move("b", 20);
    remoteReload(h, [note("a", 99), note("b", 20), note("new")]);
    expect(h.history.getState().history).toHaveLength(3);
    expect(h.undo()).toBe(true);
    expect([h.xOf("a"), h.xOf("b")]).toEqual([99, 10]);
    expect(h.ids()).toEqual(["a", "b", "new"]);
    h.undo();
    expect([h.xOf("a"), h.xOf("b")]).toEqual([99, 0]);
    expect(h.ids()).toEqual(["a", "b", "new"]);
    expect(h.undo()).toBe(false);
  });

  it("drops entries that became equal and moves the index back with them", () => {
    const h = setup();
    h.move("b", 10);
    remoteReload(h, [note("a")]);
    expect(h.history.getState()).toMatchObject({ currentIndex: 0, history: [expect.anything()] });
    expect(h.history.canUndo()).toBe(false);
  });

  it("treats an object the program replaced silently as not the user's edit", () => {
    const h = setup([image("img", "a.png"), note("n")]);
    h.move("n", 40);
    runSilently(() => h.board.actions.updateElement("img", { src: "a.webp" }));
    remoteReload(h, [image("img", "a.webp"), note("n", 40)]);
    h.undo();
    expect(h.xOf("n")).toBe(0);
    expect((h.board.store.getState().elements[0] as { src: string }).src).toBe("a.webp");
  });

  it("rebases an empty history into one entry of the new list", () => {
    const history = createHistoryStore();
    const next = [{ id: "a" }];
    history.rebaseHistory([], next);
    expect(history.getState()).toMatchObject({ currentIndex: 0, history: [{ elements: next }] });
  });

  it.each([
    [{ a: 1, b: [1, { c: "x" }] }, { b: [1, { c: "x" }], a: 1 }, true],
    [{ a: 1 }, { a: 1, b: undefined }, false],
    [[1, 2], [2, 1], false],
    [[1], { 0: 1 }, false],
    [1, 1.0, true],
    [null, {}, false],
  ])("deep equality of %j and %j is %s", (a, b, equal) => {
    expect(deepEqual(a, b)).toBe(equal);
  });
});
