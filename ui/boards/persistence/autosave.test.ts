// The open board's autosave end to end: the board store's edits, the
// debounce, the one save loop of the board management and the patches sent.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Board, BoardData } from "@/app/records/board";
import { createAppStore } from "@/app/store/appStore";
import { AutoSaver } from "@/app/hooks/autoSaver";
import { createBoardStore } from "../store/boardStore";
import { createBoardManagement } from "./boardManagement";

const ID = "11111111-1111-4111-8111-111111111111";
const header: Board = { id: ID, name: "Board", createdAt: "t", updatedAt: "t" };
const note = (id: string, x = 0) => ({ id, type: "note", x, y: 0, width: 200, height: 150, rotation: 0, zIndex: 0, title: "", content: "" });

async function setup() {
  const board = createBoardStore();
  const app = createAppStore();
  app.getState().setBoards([header]);
  const pending: Array<() => void> = [];
  const storage = {
    getBoard: vi.fn(async (): Promise<BoardData> => ({ board: header, elements: [note("a"), note("b")] as never, viewport: { zoom: 1, panX: 0, panY: 0 } })),
    saveBoard: vi.fn(async () => true),
    // Each patch save stays open until the test lets it finish.
    saveElementsPatch: vi.fn((_: { changed: Array<{ id: string; x: number }>; removedIds: string[] }) => new Promise<boolean>((resolve) => pending.push(() => resolve(true)))),
    createBoard: vi.fn(),
    deleteBoard: vi.fn(),
    listBoards: vi.fn(async () => [header]),
  };
  const manager = createBoardManagement({ board, storage: storage as never, app });
  await manager.loadBoardData(ID);
  const onSaved = vi.fn();
  const saver = new AutoSaver({ delay: 500, save: (id) => manager.saveBoardData(id), onSaved, notifyError: () => undefined });
  const sync = () => {
    const s = board.store.getState();
    saver.update({ boardId: s.currentBoard?.id ?? null, elements: s.elements, loadGeneration: s.boardLoadGeneration, readOnly: s.sharedBoardAccess !== null });
  };
  sync();
  board.store.subscribe(sync);
  const finishSave = async () => {
    pending.shift()?.();
    await vi.advanceTimersByTimeAsync(0);
  };
  const move = (id: string, x: number) => board.actions.updateElement(id, { x });
  return { board, storage, saver, onSaved, finishSave, move };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("autosave of the open board", () => {
  it("saves once, 500 ms after the last of a run of edits, as a patch of what changed", async () => {
    const t = await setup();
    for (let i = 1; i <= 10; i += 1) {
      t.move("a", i * 10);
      await vi.advanceTimersByTimeAsync(300);
    }
    expect(t.storage.saveElementsPatch).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(199);
    expect(t.storage.saveElementsPatch).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(t.storage.saveElementsPatch).toHaveBeenCalledOnce();
    const patch = t.storage.saveElementsPatch.mock.calls[0]![0];
    expect(patch.changed.map((e) => [e.id, e.x])).toEqual([["a", 100]]);
    expect(patch.removedIds).toEqual([]);
    await t.finishSave();
    expect(t.onSaved).toHaveBeenCalledOnce();
  });

  it("an edit during a running save makes exactly one more save after it, with the newer content", async () => {
    const t = await setup();
    t.move("a", 10);
    await vi.advanceTimersByTimeAsync(500);
    expect(t.storage.saveElementsPatch).toHaveBeenCalledTimes(1);

    t.move("b", 20);
    await vi.advanceTimersByTimeAsync(500);
    t.move("b", 30);
    await vi.advanceTimersByTimeAsync(500);
    expect(t.storage.saveElementsPatch).toHaveBeenCalledTimes(1);

    await t.finishSave();
    expect(t.storage.saveElementsPatch).toHaveBeenCalledTimes(2);
    const rerun = t.storage.saveElementsPatch.mock.calls[1]![0];
    expect(rerun.changed.map((e) => [e.id, e.x])).toEqual([["b", 30]]);
    await t.finishSave();
    await vi.advanceTimersByTimeAsync(2000);
    expect(t.storage.saveElementsPatch).toHaveBeenCalledTimes(2);
    expect(t.onSaved).toHaveBeenCalledTimes(2);
  });

  it("panning alone saves nothing; the next edit carries the new viewport", async () => {
    const t = await setup();
    t.board.actions.setViewport({ panX: 40 });
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.storage.saveElementsPatch).not.toHaveBeenCalled();
    t.move("a", 1);
    await vi.advanceTimersByTimeAsync(500);
    expect(t.storage.saveElementsPatch.mock.calls[0]![0]).toMatchObject({ viewport: { zoom: 1, panX: 40, panY: 0 } });
  });
});
