import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderHook } from "@testing-library/react";
import { useStaleSessionRecovery } from "./useStaleSessionRecovery";
import { installFakeCore } from "../testing/fakeCore";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("stale-session recovery", () => {
  it("asks every 60 s and on coming online, and runs the auth check only once the core has refreshed", async () => {
    let needsRefresh = true;
    const core = installFakeCore({ get_auth_status: () => ({ needsRefresh }) });
    const check = vi.fn();
    renderHook(() => useStaleSessionRecovery({ signedIn: true, needsRefresh: true, checkAuthStatus: check }));
    await vi.advanceTimersByTimeAsync(60_000);
    window.dispatchEvent(new Event("online"));
    await vi.advanceTimersByTimeAsync(0);
    expect(core.commandCalls()).toHaveLength(2);
    expect(check).not.toHaveBeenCalled();
    needsRefresh = false;
    await vi.advanceTimersByTimeAsync(60_000);
    expect(check).toHaveBeenCalledTimes(1);
  });

  it("does nothing while signed out or without the refresh flag, and stops when it becomes inactive", async () => {
    const core = installFakeCore({ get_auth_status: () => ({ needsRefresh: true }) });
    const check = vi.fn();
    const { rerender } = renderHook((props: { signedIn: boolean; needsRefresh: boolean }) =>
      useStaleSessionRecovery({ ...props, checkAuthStatus: check }),
      { initialProps: { signedIn: false, needsRefresh: true } },
    );
    await vi.advanceTimersByTimeAsync(120_000);
    rerender({ signedIn: true, needsRefresh: true });
    await vi.advanceTimersByTimeAsync(60_000);
    rerender({ signedIn: true, needsRefresh: false });
    await vi.advanceTimersByTimeAsync(180_000);
    window.dispatchEvent(new Event("online"));
    expect(core.commandCalls()).toHaveLength(1);
  });

  it("logs a failed retry as a warning and keeps trying", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const core = installFakeCore({ get_auth_status: () => { throw "keyring locked"; } });
    renderHook(() => useStaleSessionRecovery({ signedIn: true, needsRefresh: true, checkAuthStatus: vi.fn() }));
    await vi.advanceTimersByTimeAsync(120_000);
    expect(warn).toHaveBeenCalledTimes(2);
    expect(core.commandCalls()).toHaveLength(2);
    expect(core.logLines()).toEqual(Array(2).fill({ level: 4, message: '[useStaleSessionRecovery] refresh retry failed: "CoreError: keyring locked"' }));
  });
});
