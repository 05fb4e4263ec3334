import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, renderHook, waitFor } from "@testing-library/react";
import { useStore } from "zustand";
import { createGlobalSettingsStore, type GlobalSettingsState } from "@/app/settings/globalSettings";
import type { PreferencesAdapter } from "@/app/hooks/useInitialImageSizeBinding";
import type { StoreApi } from "zustand/vanilla";
import { decideInitialImageSizeSync, readRemoteInitialImageSize, syncInitialImageSize, useInitialImageSizeSync } from "./initialImageSizeSync";

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe("deciding between the device and the account", () => {
  it.each([
    [{ value: "small", updatedAt: 5 }, { value: "large", updatedAt: 9 }, "adopt-remote"],
    [{ value: "small", updatedAt: 9 }, { value: "large", updatedAt: 5 }, "push-local"],
    [{ value: "small", updatedAt: 5 }, { value: "small", updatedAt: 5 }, "in-sync"],
    [{ value: "small", updatedAt: 5 }, { value: "large", updatedAt: 5 }, "adopt-remote"],
    [{ value: "small", updatedAt: 5 }, null, "push-local"],
    [{ value: "medium", updatedAt: 0 }, null, "in-sync"],
  ] as const)("local %o, remote %o: %s", (local, remote, decision) => {
    expect(decideInitialImageSizeSync(local, remote)).toBe(decision);
  });

  it.each([
    [null, null],
    [[{ initialImageSize: { value: "small", updatedAt: 1 } }], null],
    [{ initialImageSize: ["small", 1] }, null],
    [{ initialImageSize: { value: "huge", updatedAt: 1 } }, null],
    [{ initialImageSize: { value: "small", updatedAt: -1 } }, null],
    [{ initialImageSize: { value: "small", updatedAt: "1" } }, null],
    [{ initialImageSize: { value: "fit", updatedAt: 0 } }, { value: "fit", updatedAt: 0 }],
  ])("reads the account's pair from %j", (preferences, pair) => {
    expect(readRemoteInitialImageSize(preferences)).toEqual(pair);
  });
});

describe("one pass", () => {
  const base = { userId: "u1", local: () => ({ value: "large" as const, updatedAt: 50 }), adopt: vi.fn() };

  it("pushes the local pair and keeps the account's other preferences", async () => {
    const adapter = { fetchPreferences: vi.fn().mockResolvedValue({ theme: "x", initialImageSize: { value: "small", updatedAt: 10 } }), savePreferences: vi.fn().mockResolvedValue(undefined) };
    expect(await syncInitialImageSize({ ...base, adapter, isCancelled: () => false })).toBe("pushed-local");
    expect(adapter.savePreferences).toHaveBeenCalledWith("u1", { theme: "x", initialImageSize: { value: "large", updatedAt: 50 } });
  });

  it("ignores an answer that arrives after the pass was cancelled, and reports a failed fetch without retrying", async () => {
    const adapter = { fetchPreferences: vi.fn().mockResolvedValue({ initialImageSize: { value: "small", updatedAt: 99 } }), savePreferences: vi.fn() };
    expect(await syncInitialImageSize({ ...base, adapter, isCancelled: () => true })).toBe("cancelled");
    expect(base.adopt).not.toHaveBeenCalled();

    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    adapter.fetchPreferences.mockRejectedValueOnce(new Error("offline"));
    expect(await syncInitialImageSize({ ...base, adapter, isCancelled: () => false })).toBe("failed");
    expect(warn).toHaveBeenCalledWith(expect.any(String), "Initial image size sync failed; will retry on the next change.", expect.any(Error));
    expect(adapter.fetchPreferences).toHaveBeenCalledTimes(2);
  });
});

describe("the sync while signed in", () => {
  function mount(store: StoreApi<GlobalSettingsState>, adapter: PreferencesAdapter, userId: string | null) {
    return renderHook(
      ({ user }) => {
        const value = useStore(store, (s) => s.initialImageSize);
        const updatedAt = useStore(store, (s) => s.initialImageSizeUpdatedAt);
        const ownerId = useStore(store, (s) => s.initialImageSizeOwnerId);
        useInitialImageSizeSync({
          userId: user,
          adapter,
          local: { value, updatedAt, ownerId },
          apply: (v, at, owner) => store.getState().applySyncedInitialImageSize(v, at, owner),
          setOwner: (owner) => store.getState().setInitialImageSizeOwner(owner),
        });
      },
      { initialProps: { user: userId } },
    );
  }

  it("claims an unowned size for the user and overwrites an older account value with it", async () => {
    const store = createGlobalSettingsStore();
    store.getState().applySyncedInitialImageSize("large", 200, "x");
    store.getState().setInitialImageSizeOwner(null);
    const adapter = { fetchPreferences: vi.fn().mockResolvedValue({ initialImageSize: { value: "small", updatedAt: 100 } }), savePreferences: vi.fn().mockResolvedValue(undefined) };
    mount(store, adapter, "userA");
    await waitFor(() => expect(adapter.savePreferences).toHaveBeenCalledWith("userA", { initialImageSize: { value: "large", updatedAt: 200 } }));
    expect(store.getState().initialImageSizeOwnerId).toBe("userA");
  });

  it("resets another account's size to medium before adopting this account's own, and pushes nothing when it has none", async () => {
    const store = createGlobalSettingsStore();
    store.getState().applySyncedInitialImageSize("large", 300, "userA");
    const adapter = { fetchPreferences: vi.fn().mockResolvedValue({ initialImageSize: { value: "fit", updatedAt: 40 } }), savePreferences: vi.fn().mockResolvedValue(undefined) };
    mount(store, adapter, "userB");
    await waitFor(() => expect(store.getState()).toMatchObject({ initialImageSize: "fit", initialImageSizeUpdatedAt: 40, initialImageSizeOwnerId: "userB" }));
    expect(adapter.savePreferences).not.toHaveBeenCalled();

    const other = createGlobalSettingsStore();
    other.getState().applySyncedInitialImageSize("large", 300, "userA");
    const empty = { fetchPreferences: vi.fn().mockResolvedValue(null), savePreferences: vi.fn().mockResolvedValue(undefined) };
    mount(other, empty, "userC");
    await waitFor(() => expect(empty.fetchPreferences).toHaveBeenCalled());
    expect(other.getState()).toMatchObject({ initialImageSize: "medium", initialImageSizeUpdatedAt: 0, initialImageSizeOwnerId: "userC" });
    expect(empty.savePreferences).not.toHaveBeenCalled();
  });

  it("gives a change made while signed in to that user and pushes it once", async () => {
    const store = createGlobalSettingsStore();
    const adapter = { fetchPreferences: vi.fn().mockResolvedValue({}), savePreferences: vi.fn().mockResolvedValue(undefined) };
    mount(store, adapter, "userA");
    await waitFor(() => expect(adapter.fetchPreferences).toHaveBeenCalledTimes(1));
    vi.spyOn(Date, "now").mockReturnValue(777);
    act(() => store.getState().setInitialImageSize("small"));
    await waitFor(() => expect(adapter.savePreferences).toHaveBeenCalledWith("userA", { initialImageSize: { value: "small", updatedAt: 777 } }));
    expect(store.getState().initialImageSizeOwnerId).toBe("userA");
    expect(adapter.savePreferences).toHaveBeenCalledTimes(1);
  });
});
