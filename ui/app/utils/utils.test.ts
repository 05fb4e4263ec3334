import { afterEach, describe, expect, it, vi } from "vitest";
import { isRecentLocalWrite, isStaleBoardEcho, markRecentLocalWrite } from "./realtimeEchoes";
import { PRESENCE_PALETTE, presenceColor, readableTextColor } from "./colors";
import { throttleWithTrailing } from "./throttle";
import { createRemoteBoardPuller } from "../shell/remoteBoardPull";
import { installFakeCore } from "../testing/fakeCore";

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("echo checks", () => {
  it("an element marked 4,999 ms ago is an echo; at 5,000 ms it is not and the mark is gone", () => {
    markRecentLocalWrite("e1", 1000);
    expect(isRecentLocalWrite("e1", 5000, 5999)).toBe(true);
    expect(isRecentLocalWrite("e1", 5000, 6000)).toBe(false);
    expect(isRecentLocalWrite("e1", 5000, 1001)).toBe(false);
    markRecentLocalWrite("e2", 0);
    expect(isRecentLocalWrite("e2", 60_000, 10_000)).toBe(false);
  });

  it.each([
    ["UPDATE", 3, 3, true],
    ["UPDATE", 4, 3, false],
    ["INSERT", 3, 3, false],
    ["DELETE", 3, 3, false],
    ["UPDATE", Number.NaN, 3, false],
    ["UPDATE", 2, undefined, false],
  ])("%s remote %s local %s is a stale echo: %s", (type, remote, local, stale) => {
    expect(isStaleBoardEcho(type, remote, local)).toBe(stale);
  });
});

describe("colours", () => {
  it("presence colours are stable palette entries, the first for an empty id", () => {
    expect(presenceColor("")).toBe("#ef4444");
    expect(presenceColor("user-42")).toBe(presenceColor("user-42"));
    expect(PRESENCE_PALETTE).toContain(presenceColor("user-42"));
    // FNV-1a of "a" is 0xe40c292c, which is 4 modulo 8.
    expect(presenceColor("a")).toBe("#06b6d4");
  });

  it.each([
    ["#ffffff", "#000000"],
    ["#000", "#ffffff"],
    ["#2c7a7b", "#ffffff"],
    ["#f2dd9d", "#000000"],
    ["not a colour", "#ffffff"],
  ])("readable text on %s is %s", (color, text) => {
    expect(readableTextColor(color)).toBe(text);
  });
});

describe("throttleWithTrailing", () => {
  it("runs at once, then once at the end of the wait with the latest arguments", () => {
    vi.useFakeTimers();
    const calls: number[] = [];
    const throttled = throttleWithTrailing((n: number) => calls.push(n), 100);
    throttled(1);
    throttled(2);
    throttled(3);
    expect(calls).toEqual([1]);
    vi.advanceTimersByTime(100);
    expect(calls).toEqual([1, 3]);
    throttled(4);
    throttled.cancel();
    vi.advanceTimersByTime(200);
    expect(calls).toEqual([1, 3]);
  });
});

describe("remote board pulls", () => {
  it("three events 10 ms apart make one pull 40 ms after the last, and all callers share its result", async () => {
    vi.useFakeTimers();
    const core = installFakeCore({ apply_remote_change: () => ({ board: { id: "b1" }, elements: [] }) });
    const loaded: unknown[] = [];
    const reloadCurrent = vi.fn(async () => undefined);
    const schedule = createRemoteBoardPuller({
      openBoard: () => ({ id: "b1" }),
      loadIfNewer: (data) => loaded.push(data),
      reloadBoardList: async () => undefined,
      reloadCurrentBoard: reloadCurrent,
    });
    const first = schedule("b1", "realtime:boards", false);
    await vi.advanceTimersByTimeAsync(10);
    const second = schedule("b1", "realtime:elements", true);
    await vi.advanceTimersByTimeAsync(10);
    const third = schedule("b1", "realtime:boards", false);
    expect(first).toBe(second);
    expect(second).toBe(third);
    await vi.advanceTimersByTimeAsync(39);
    expect(core.commandCalls()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    await expect(first).resolves.toEqual({ board: { id: "b1" }, elements: [] });
    expect(core.commandCalls().map((c) => c.body)).toEqual([{ table: "boards", id: "b1" }]);
    expect(loaded).toHaveLength(1);
    expect(reloadCurrent).not.toHaveBeenCalled();
  });

  it("re-reads the open board when the pull did not apply and a caller asked for it; pulls of one board never overlap", async () => {
    vi.useFakeTimers();
    let active = 0;
    let maxActive = 0;
    const release: Array<() => void> = [];
    vi.stubGlobal("fetch", async () => {
      active += 1;
      maxActive = Math.max(maxActive, active);
      await new Promise<void>((r) => release.push(r));
      active -= 1;
      return new Response("null", { headers: { "Content-Type": "application/json" } });
    });
    const reloadCurrent = vi.fn(async () => undefined);
    const schedule = createRemoteBoardPuller({
      openBoard: () => ({ id: "open" }),
      loadIfNewer: () => undefined,
      reloadBoardList: async () => undefined,
      reloadCurrentBoard: reloadCurrent,
    });
    const a = schedule("b1", "realtime:elements", true);
    await vi.advanceTimersByTimeAsync(40);
    const b = schedule("b1", "realtime:boards", false);
    await vi.advanceTimersByTimeAsync(40);
    expect(maxActive).toBe(1);
    release.shift()?.();
    await a;
    await vi.advanceTimersByTimeAsync(0);
    release.shift()?.();
    await b;
    expect(maxActive).toBe(1);
    expect(reloadCurrent).toHaveBeenCalledTimes(1);
  });
});
