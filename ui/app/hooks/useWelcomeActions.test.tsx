import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { EMPTY_FAILED_TEXT, SAMPLE_FAILED_TEXT, useWelcomeActions, type WelcomeActionDeps } from "./useWelcomeActions";
import type { Board } from "../records/board";

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.stubGlobal("fetch", () => Promise.resolve(new Response("null")));
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const board = (id: string): Board => ({ id, name: id, createdAt: "t", updatedAt: "t" });

const opened = { opened: true } as const;
const notOpened = { opened: false, reason: "Failed to read board file: gone" } as const;

function deps(over: Partial<WelcomeActionDeps> = {}) {
  const d: WelcomeActionDeps = {
    buildSampleBoard: vi.fn(async () => ({ board: board("sample"), failedImages: 0 })),
    openBoard: vi.fn(async () => opened),
    resetViewport: vi.fn(),
    createBoard: vi.fn(async () => board("new")),
    deleteBoard: vi.fn(async () => undefined),
    markWelcomeCompleted: vi.fn(),
    ...over,
  };
  return d;
}

describe("welcome actions", () => {
  it("opens the sample board, resets the view and completes the welcome with its id", async () => {
    const d = deps();
    const { result } = renderHook(() => useWelcomeActions(d));
    await act(() => result.current.openSample());
    expect(d.resetViewport).toHaveBeenCalled();
    expect(d.markWelcomeCompleted).toHaveBeenCalledWith("sample");
    expect(result.current.error).toBeNull();
  });

  it("a sample board that does not open shows the screen's error and completes nothing", async () => {
    const d = deps({ openBoard: vi.fn(async () => notOpened) });
    const { result } = renderHook(() => useWelcomeActions(d));
    await act(() => result.current.openSample());
    expect(result.current.error).toBe(SAMPLE_FAILED_TEXT);
    expect(d.markWelcomeCompleted).not.toHaveBeenCalled();
  });

  it("an empty board that fails to open is deleted; when deleting fails, the next attempt reuses it", async () => {
    let opens = 0;
    const d = deps({
      openBoard: vi.fn(async () => (++opens > 1 ? opened : notOpened)),
      deleteBoard: vi.fn(async () => { throw "Failed to delete board file: busy"; }),
    });
    const { result } = renderHook(() => useWelcomeActions(d));
    await act(() => result.current.startEmpty());
    expect(result.current.error).toBe(EMPTY_FAILED_TEXT);
    expect(d.deleteBoard).toHaveBeenCalledWith("new");
    await act(() => result.current.startEmpty());
    expect(d.createBoard).toHaveBeenCalledTimes(1);
    expect(result.current.error).toBeNull();
    expect(d.markWelcomeCompleted).toHaveBeenCalledWith();
  });

  it("ignores a second request while one runs", async () => {
    let release!: () => void;
    const d = deps({ buildSampleBoard: vi.fn(() => new Promise<{ board: Board; failedImages: number }>((r) => { release = () => r({ board: board("sample"), failedImages: 0 }); })) });
    const { result } = renderHook(() => useWelcomeActions(d));
    let first!: Promise<void>;
    act(() => { first = result.current.openSample(); });
    await act(() => result.current.startEmpty());
    expect(d.createBoard).not.toHaveBeenCalled();
    release();
    await act(() => first);
    expect(d.markWelcomeCompleted).toHaveBeenCalledTimes(1);
  });
});
