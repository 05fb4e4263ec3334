import { afterEach, describe, expect, it, vi } from "vitest";
import { clampPixelRatio, watchDevicePixelRatio } from "./devicePixelRatio";

describe("device pixel ratio", () => {
  it.each([
    [1.5, 1.5],
    [3, 2],
    [0.5, 1],
    [0, 1],
    [Number.NaN, 1],
    [undefined, 1],
  ])("clamps %s to %s", (raw, clamped) => {
    expect(clampPixelRatio(raw)).toBe(clamped);
  });

  describe("watching", () => {
    const original = { matchMedia: window.matchMedia, ratio: window.devicePixelRatio };
    afterEach(() => {
      window.matchMedia = original.matchMedia;
      Object.defineProperty(window, "devicePixelRatio", { value: original.ratio, configurable: true });
    });

    function fakeMedia() {
      const queries: { media: string; fire: () => void; removed: boolean }[] = [];
      window.matchMedia = ((media: string) => {
        let listener: (() => void) | null = null;
        const entry = { media, fire: () => listener?.(), removed: false };
        queries.push(entry);
        return {
          media,
          addEventListener: (_: string, l: () => void) => (listener = l),
          removeEventListener: () => {
            entry.removed = true;
            listener = null;
          },
        } as unknown as MediaQueryList;
      }) as typeof window.matchMedia;
      return queries;
    }
    const setRatio = (r: number) => Object.defineProperty(window, "devicePixelRatio", { value: r, configurable: true });

    it("re-arms the query with the new ratio after each change and stops when asked", () => {
      const queries = fakeMedia();
      setRatio(1);
      const seen = vi.fn();
      const stop = watchDevicePixelRatio(seen);
      expect(queries.map((q) => q.media)).toEqual(["(resolution: 1dppx)"]);

      setRatio(1.25);
      queries[0]!.fire();
      expect(seen).toHaveBeenLastCalledWith(1.25);
      expect(queries[1]!.media).toBe("(resolution: 1.25dppx)");

      setRatio(3);
      queries[1]!.fire();
      expect(seen).toHaveBeenLastCalledWith(2);

      stop();
      expect(queries[2]!.removed).toBe(true);
      queries[2]!.fire();
      expect(seen).toHaveBeenCalledTimes(2);
    });
  });
});
