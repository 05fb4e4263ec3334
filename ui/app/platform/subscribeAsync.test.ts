import { describe, expect, it, vi } from "vitest";
import { subscribeAsync } from "./subscribeAsync";
import { createDesktopEventsAdapter } from "./adapters/desktopAdapters";

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}

describe("subscribeAsync", () => {
  it("calls the unlisten as soon as a registration completes after the caller already unsubscribed, once", async () => {
    const registration = deferred<() => void>();
    const unlisten = vi.fn();
    const unsubscribe = subscribeAsync(() => registration.promise, () => undefined);
    unsubscribe();
    unsubscribe();
    expect(unlisten).not.toHaveBeenCalled();
    registration.resolve(unlisten);
    await registration.promise;
    await Promise.resolve();
    expect(unlisten).toHaveBeenCalledTimes(1);
  });

  it("keeps the unlisten while active and calls it on the first unsubscribe only", async () => {
    const unlisten = vi.fn();
    const unsubscribe = subscribeAsync(async () => unlisten, () => undefined);
    await Promise.resolve();
    await Promise.resolve();
    expect(unlisten).not.toHaveBeenCalled();
    unsubscribe();
    unsubscribe();
    expect(unlisten).toHaveBeenCalledTimes(1);
  });

  it("hands a failed registration to the error handler and still answers a harmless unsubscribe", async () => {
    const onError = vi.fn();
    const unsubscribe = subscribeAsync(() => Promise.reject("no bridge"), onError);
    await new Promise((r) => setTimeout(r, 0));
    expect(onError).toHaveBeenCalledWith("no bridge");
    expect(() => unsubscribe()).not.toThrow();
  });
});

describe("events adapter", () => {
  it("hands the payload only and stops after unsubscribing", async () => {
    const events = createDesktopEventsAdapter();
    const seen: unknown[] = [];
    const stop = events.listen("data-move-progress", (payload) => seen.push(payload));
    await new Promise((r) => setTimeout(r, 0));
    window.__PLIXTA__?.dispatchEvent("data-move-progress", { copied: 3 });
    stop();
    window.__PLIXTA__?.dispatchEvent("data-move-progress", { copied: 4 });
    expect(seen).toEqual([{ copied: 3 }]);
  });
});
