import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Board, BoardData } from "@/app/records/board";
import { createAppStore } from "@/app/store/appStore";
import { createBoardStore } from "../store/boardStore";
import { createBoardManagement, elementDifference, OPEN_TEXTS } from "./boardManagement";
import { HeldEditorError } from "@/app/hooks/saveBeforeSwitch";
import { notifications } from "@/app/notifications/notifications";
import { parseElements } from "@/elements/schema";
import { BackStack } from "./backStack";
import { createStorageService } from "@/app/platform/storageService";
import * as transport from "@/app/platform/transport";

const ID_A = "11111111-1111-4111-8111-111111111111";
const ID_B = "22222222-2222-4222-8222-222222222222";
const ID_C = "33333333-3333-4333-8333-333333333333";
const header = (id: string, name = id.slice(0, 4)): Board => ({ id, name, createdAt: "t", updatedAt: "t" });
const note = (id: string, x = 0) => ({ id, type: "note", x, y: 0, width: 200, height: 150, rotation: 0, zIndex: 0, title: "", content: "" });
const broken = { id: "bad", type: "image", x: 0, y: 0, src: "" };

afterEach(() => vi.restoreAllMocks());

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function setup(files: Record<string, BoardData<unknown>>) {
  const board = createBoardStore();
  const app = createAppStore();
  app.getState().setBoards(Object.values(files).map((f) => f.board));
  const storage = {
    getBoard: vi.fn(async (id: string) => structuredClone(files[id]!) as BoardData),
    saveBoard: vi.fn(async (_: BoardData): Promise<boolean> => true),
    saveElementsPatch: vi.fn(async (_: unknown): Promise<boolean> => true),
    createBoard: vi.fn(async (name: string) => header(ID_B, name)),
    deleteBoard: vi.fn(async () => undefined),
    listBoards: vi.fn(async () => Object.values(files).map((f) => f.board)),
  };
  const flush = vi.fn(async () => undefined);
  const manager = createBoardManagement({ board, storage, app, flushPendingSave: flush });
  return { board, app, storage, manager, flush };
}

describe("saving the open board", () => {
  let env: ReturnType<typeof setup>;
  beforeEach(async () => {
    env = setup({
      [ID_A]: { board: header(ID_A), elements: [note("n1"), note("n2"), broken], viewport: { zoom: 2, panX: 5, panY: 6 } },
      [ID_B]: { board: header(ID_B), elements: [] },
    });
    await env.manager.loadBoardData(ID_A);
  });

  it("sends a patch of exactly the changed elements after a load", async () => {
    env.board.actions.updateElement("n2", { x: 40 });
    env.board.actions.setViewport({ zoom: 3 });
    await env.manager.saveBoardData(ID_A);
    expect(env.storage.saveBoard).not.toHaveBeenCalled();
    const patch = env.storage.saveElementsPatch.mock.calls[0]![0] as { changed: { id: string }[]; removedIds: string[]; viewport: unknown };
    expect(patch.changed.map((e) => e.id)).toEqual(["n2"]);
    expect(patch.removedIds).toEqual([]);
    expect(patch.viewport).toEqual({ zoom: 3, panX: 5, panY: 6 });
  });

  it("leaves out of the patch the elements whose change came from outside (refreshed baseline)", async () => {
    env.board.actions.updateElement("n1", { x: 7 });
    env.board.actions.updateElement("n2", { x: 8 });
    env.manager.refreshSaveBaseline(ID_A, ["n1"]);
    await env.manager.saveBoardData(ID_A);
    const patch = env.storage.saveElementsPatch.mock.calls[0]![0] as { changed: { id: string }[] };
    expect(patch.changed.map((e) => e.id)).toEqual(["n2"]);
  });

  it.each([
    ["no version given", null, true],
    ["a newer version", 4, true],
    ["the loaded version", 3, false],
    ["an older version", 2, false],
  ])("treats %s as newer than the loaded copy: %s", (_label, version, newer) => {
    env.manager.rememberLoadedSyncVersion(ID_A, 3);
    expect(env.manager.isNewerThanLoaded(ID_A, version)).toBe(newer);
    env.manager.rememberLoadedSyncVersion(ID_A, null);
    expect(env.manager.isNewerThanLoaded(ID_A, 1)).toBe(true);
  });

  it("keeps the baseline when the core skips the write, so the next patch repeats the change", async () => {
    env.storage.saveElementsPatch.mockResolvedValueOnce(false);
    env.board.actions.updateElement("n1", { x: 1 });
    await env.manager.saveBoardData(ID_A);
    env.board.actions.deleteElements(["n2"]);
    await env.manager.saveBoardData(ID_A);
    const second = env.storage.saveElementsPatch.mock.calls[1]![0] as { changed: { id: string }[]; removedIds: string[] };
    expect(second.changed.map((e) => e.id)).toEqual(["n1"]);
    expect(second.removedIds).toEqual(["n2"]);
    // After a written save the baseline moves on.
    await env.manager.saveBoardData(ID_A);
    const third = env.storage.saveElementsPatch.mock.calls[2]![0] as { changed: unknown[]; removedIds: unknown[] };
    expect(third).toMatchObject({ changed: [], removedIds: [] });
  });

  it("writes elements it could not read back in a whole save", async () => {
    env.manager.dropSaveBaseline(ID_A);
    await env.manager.saveBoardData(ID_A);
    const whole = env.storage.saveBoard.mock.calls[0]![0];
    expect(whole.elements.map((e) => e.id)).toEqual(["n1", "n2", "bad"]);
    expect(whole.elements[2]).toEqual(broken);
  });

  it("runs one save at a time and reruns once for requests made meanwhile", async () => {
    const first = deferred<boolean>();
    env.storage.saveElementsPatch.mockReturnValueOnce(first.promise);
    env.board.actions.updateElement("n1", { x: 1 });
    const a = env.manager.saveBoardData(ID_A);
    env.board.actions.updateElement("n1", { x: 2 });
    const b = env.manager.saveBoardData(ID_A);
    const c = env.manager.saveBoardData(ID_A);
    expect(b).toBe(a);
    expect(c).toBe(a);
    expect(env.storage.saveElementsPatch).toHaveBeenCalledTimes(1);
    first.resolve(true);
    await a;
    expect(env.storage.saveElementsPatch).toHaveBeenCalledTimes(2);
    const rerun = env.storage.saveElementsPatch.mock.calls[1]![0] as { changed: { x: number }[] };
    expect(rerun.changed[0]!.x).toBe(2);
  });

  it("drops a failure that a rerun supersedes, passes on one that stands", async () => {
    const first = deferred<boolean>();
    env.storage.saveElementsPatch.mockReturnValueOnce(first.promise);
    const a = env.manager.saveBoardData(ID_A);
    void env.manager.saveBoardData(ID_A);
    first.reject("disk full");
    await expect(a).resolves.toBeUndefined();
    env.storage.saveElementsPatch.mockRejectedValueOnce("disk full");
    await expect(env.manager.saveBoardData(ID_A)).rejects.toBe("disk full");
  });

  it("refuses to save a board whose name came in longer than 100 code points, before any command", async () => {
    const long = "é".repeat(101);
    env.board.actions.setCurrentBoard({ ...header(ID_A), name: long });
    const real = createBoardManagement({ board: env.board, storage: createStorageService(), app: env.app, flushPendingSave: async () => undefined });
    const invoke = vi.spyOn(transport, "invoke");
    await expect(real.saveBoardData(ID_A)).rejects.toThrow("Board name validation failed: Board name must be 100 characters or less");
    expect(invoke.mock.calls.map(([name]) => name).filter((name) => !String(name).startsWith("plugin:log"))).toEqual([]);
  });

  it("skips a save whose board is no longer open", async () => {
    await env.manager.saveBoardData(ID_B);
    expect(env.storage.saveElementsPatch).not.toHaveBeenCalled();
  });

  it("makes the next save whole after a rename", async () => {
    await env.manager.renameBoard(ID_A, "Renamed");
    expect(env.storage.saveBoard.mock.calls[0]![0].board.name).toBe("Renamed");
    expect(env.app.getState().boards.find((b) => b.id === ID_A)?.name).toBe("Renamed");
  });
});

describe("opening boards", () => {
  it("flushes, keeps per-board viewports and the back stack", async () => {
    const env = setup({
      [ID_A]: { board: header(ID_A), elements: [note("n1")], viewport: { zoom: 2, panX: 0, panY: 0 } },
      [ID_B]: { board: header(ID_B), elements: [], viewport: { zoom: 0.5, panX: 1, panY: 1 } },
    });
    await env.manager.loadBoardData(ID_A);
    expect(env.flush).not.toHaveBeenCalled();
    env.board.actions.setViewport({ zoom: 4 });
    await env.manager.loadBoardData(ID_B);
    expect(env.flush).toHaveBeenCalledTimes(1);
    expect(env.board.store.getState().viewport.zoom).toBe(0.5);
    expect(env.manager.history.list()).toEqual([ID_A]);
    await env.manager.goBack();
    expect(env.board.store.getState().currentBoard?.id).toBe(ID_A);
    expect(env.board.store.getState().viewport.zoom).toBe(4);
    expect(env.app.getState().lastActiveBoardId).toBe(ID_A);
  });

  it("keeps the open board and reports a failed opening", async () => {
    const env = setup({ [ID_A]: { board: header(ID_A), elements: [] } });
    await env.manager.loadBoardData(ID_A);
    env.storage.getBoard.mockRejectedValueOnce("Board not found");
    await env.manager.loadBoardData(ID_B);
    expect(env.board.store.getState()).toMatchObject({ error: "Failed to load board", isLoading: false });
    expect(env.board.store.getState().currentBoard?.id).toBe(ID_A);
  });

  it.each([
    ["the board cannot be read", "read", "Board not found", { kind: "error", title: "Failed to load board", reason: "Board not found", held: false }],
    ["the open editor holds refused text", "leave", new HeldEditorError("A note cannot contain <"), { kind: "warning", title: "Board not opened", reason: OPEN_TEXTS.heldEditor, held: true }],
    ["the open board's save fails", "leave", new Error("Failed to write to temp file: disk full"), { kind: "error", title: "Board not opened", reason: `${OPEN_TEXTS.unsaved}Failed to write to temp file: disk full`, held: true }],
  ] as const)("when %s, the open board stays, the user is told why and the caller learns it", async (_label, stage, failure, told) => {
    const env = setup({ [ID_A]: { board: header(ID_A), elements: [] }, [ID_B]: { board: header(ID_B), elements: [] }, [ID_C]: { board: header(ID_C), elements: [] } });
    await env.manager.loadBoardData(ID_C);
    await env.manager.loadBoardData(ID_A);
    const shown = vi.spyOn(notifications, "notify").mockReturnValue("");
    if (stage === "read") env.storage.getBoard.mockRejectedValueOnce(failure);
    else env.flush.mockRejectedValueOnce(failure);

    const outcome = await env.manager.loadBoardData(ID_B);
    expect(outcome).toEqual({ opened: false, reason: told.reason, held: told.held });
    expect(env.board.store.getState().currentBoard?.id).toBe(ID_A);
    expect(env.manager.history.list()).toEqual([ID_C]);
    expect(shown).toHaveBeenCalledExactlyOnceWith({ type: told.kind, title: told.title, message: told.reason, id: expect.any(String) });

    // A caller that tells the user itself gets the same answer and no toast.
    if (stage === "read") env.storage.getBoard.mockRejectedValueOnce(failure);
    else env.flush.mockRejectedValueOnce(failure);
    expect(await env.manager.loadBoardData(ID_B, true, { notify: false })).toEqual(outcome);
    expect(shown).toHaveBeenCalledTimes(1);

    // Going back while the open board holds keeps the way back for the next try;
    // the second refusal's toast takes the place of the first.
    if (stage === "leave") {
      env.flush.mockRejectedValueOnce(failure);
      await env.manager.goBack();
      expect(shown.mock.calls[1]![0].id).toBe(shown.mock.calls[0]![0].id);
      expect(env.board.store.getState().currentBoard?.id).toBe(ID_A);
      expect(env.manager.history.list()).toEqual([ID_C]);
      await env.manager.goBack();
      expect(env.board.store.getState().currentBoard?.id).toBe(ID_C);
    }
  });

  it("deleting the open board opens the next one and forgets it everywhere", async () => {
    const env = setup({ [ID_A]: { board: header(ID_A), elements: [] }, [ID_B]: { board: header(ID_B), elements: [] } });
    await env.manager.loadBoardData(ID_B);
    await env.manager.loadBoardData(ID_A);
    await env.manager.loadBoardData(ID_B);
    await env.manager.deleteBoardById(ID_B);
    expect(env.board.store.getState().currentBoard?.id).toBe(ID_A);
    expect(env.manager.history.list()).toEqual([ID_A]);
    expect(env.manager.getSaveBaseline(ID_B)).toBeUndefined();
    await env.manager.deleteBoardById(ID_A);
    expect(env.board.store.getState().currentBoard).toBeNull();
    expect(env.app.getState().lastActiveBoardId).toBeNull();
  });
});

describe("back stack", () => {
  it("never holds equal neighbours and keeps the newest 50", () => {
    const stack = new BackStack();
    for (const id of ["A", "A", "B", "C", "B"]) stack.push(id);
    expect(stack.list()).toEqual(["A", "B", "C", "B"]);
    for (let i = 0; i < 51; i++) stack.push(`x${i}`);
    expect(stack.list()).toHaveLength(50);
    expect(stack.list()[0]).toBe("x1");
  });
});

describe("the element patch of a save", () => {
  const note = (id: string) => ({ id, type: "note", x: 0, y: 0, width: 10, height: 10, rotation: 0, zIndex: 1, title: "", content: "" });
  it("diffs by identity: replaced objects and new ids change, missing ids are removed", () => {
    const [x, y, z] = parseElements([note("x"), note("y"), note("z")]) as [any, any, any];
    const baseline = new Map([["x", x], ["y", y], ["gone", z]]);
    const moved = { ...y, x: 5 };
    expect(elementDifference(baseline, [x, moved, z])).toEqual({ changed: [moved, z], removedIds: ["gone"] });
  });
});
