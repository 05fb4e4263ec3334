import { afterEach, describe, expect, it, vi } from "vitest";
import { renderHook } from "@testing-library/react";
import { useRealtimeBoardChanges } from "./useRealtimeBoardChanges";
import { markRecentLocalWrite } from "../utils/realtimeEchoes";
import { installFakeCore } from "../testing/fakeCore";
import type { RealtimeAdapter, RealtimeChange } from "../platform/adapters/types";

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

function fakeRealtime() {
  const handlers: Record<string, (c: RealtimeChange) => void> = {};
  const adapter = {
    subscribeToBoards: (_user: string, cb: (c: RealtimeChange) => void) => { handlers.boards = cb; return () => delete handlers.boards; },
    subscribeToElements: (_user: string, _board: string, cb: (c: RealtimeChange) => void) => { handlers.elements = cb; return () => delete handlers.elements; },
  } as unknown as RealtimeAdapter;
  return { adapter, handlers };
}

const hooks = () => ({ openBoard: () => null, loadIfNewer: () => undefined, reloadBoardList: async () => undefined, reloadCurrentBoard: async () => undefined });

describe("realtime board changes", () => {
  it("drops stale board echoes and recent element echoes, and pulls the rest", async () => {
    vi.useFakeTimers();
    const core = installFakeCore({ apply_remote_change: () => null });
    const { adapter, handlers } = fakeRealtime();
    renderHook(() =>
      useRealtimeBoardChanges({
        realtime: adapter,
        userId: "u1",
        openBoard: { id: "local-1", cloudId: "cloud-1" },
        boards: () => [{ id: "local-1", cloudId: "cloud-1", name: "B", createdAt: "", updatedAt: "", syncVersion: 7 }],
        pullHooks: hooks(),
      }),
    );
    handlers.boards?.({ eventType: "UPDATE", new: { id: "cloud-1", sync_version: 7 }, old: null });
    markRecentLocalWrite("el-mine");
    handlers.elements?.({ eventType: "UPDATE", new: { id: "el-mine", board_id: "cloud-1" }, old: null });
    await vi.advanceTimersByTimeAsync(100);
    expect(core.commandCalls()).toEqual([]);
    handlers.boards?.({ eventType: "UPDATE", new: { id: "cloud-1", sync_version: 8 }, old: null });
    handlers.elements?.({ eventType: "DELETE", new: null, old: { id: "el-other", board_id: "cloud-1" } });
    await vi.advanceTimersByTimeAsync(100);
    expect(core.commandCalls().map((c) => c.body)).toEqual([{ table: "boards", id: "cloud-1" }]);
  });

  it("subscribes to nothing while signed out", () => {
    const { adapter, handlers } = fakeRealtime();
    renderHook(() => useRealtimeBoardChanges({ realtime: adapter, userId: null, openBoard: { id: "b" }, boards: () => [], pullHooks: hooks() }));
    expect(Object.keys(handlers)).toEqual([]);
  });
});
