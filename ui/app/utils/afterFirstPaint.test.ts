import { afterEach, describe, expect, it, vi } from "vitest";
import { loadAfterFirstPaint, resetFirstPaintForTests } from "./afterFirstPaint";

// A browser that reports paints: the test says when the contentful paint happens.
function stubPaintReports() {
  const entries: PerformanceEntry[] = [];
  const observers: Array<() => void> = [];
  class FakeObserver {
    static supportedEntryTypes = ["paint"];
    constructor(private readonly callback: () => void) {}
    observe() {
      observers.push(() => this.callback());
    }
    disconnect() {}
  }
  vi.stubGlobal("PerformanceObserver", FakeObserver);
  vi.spyOn(performance, "getEntriesByName").mockImplementation((name) => entries.filter((e) => e.name === name));
  return () => {
    entries.push({ name: "first-contentful-paint" } as PerformanceEntry);
    for (const notify of observers) notify();
  };
}

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  resetFirstPaintForTests();
});

describe("loading after the first paint", () => {
  it("starts the load only once the contentful paint is reported", async () => {
    vi.useFakeTimers();
    const paint = stubPaintReports();
    const load = vi.fn(async () => "board page");
    const loaded = loadAfterFirstPaint(load)();
    await vi.advanceTimersByTimeAsync(1000);
    expect(load).not.toHaveBeenCalled();
    paint();
    await vi.advanceTimersByTimeAsync(0);
    await expect(loaded).resolves.toBe("board page");
  });

  it("does not hold a hidden page, nor a page whose paint is never reported", async () => {
    vi.useFakeTimers();
    stubPaintReports();
    const load = vi.fn(async () => "update notice");
    const loaded = loadAfterFirstPaint(load)();
    await vi.advanceTimersByTimeAsync(3000);
    await expect(loaded).resolves.toBe("update notice");

    resetFirstPaintForTests();
    vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    await expect(loadAfterFirstPaint(async () => "at once")()).resolves.toBe("at once");
  });
});
