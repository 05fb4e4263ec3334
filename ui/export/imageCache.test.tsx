import { describe, expect, it, vi } from "vitest";
import { act, renderHook, waitFor } from "@testing-library/react";
import type { Picture } from "@/images/cache/picture";
import { exportImageKey, exportImageSources, loadExportImages, useExportImageCache } from "./imageCache";
import { image, swatch } from "./testElements";

const picture = (src: string) => ({ src: `blob:${src}`, naturalWidth: 1, naturalHeight: 1 }) as unknown as Picture;

describe("export image sources", () => {
  it("takes distinct sources of real image elements in element order", () => {
    const list = [
      image("1", "b.webp"), swatch("s", { x: 0, y: 0, width: 1, height: 1 }), image("2", "a.png"),
      image("3", "b.webp"), image("4", "wait.png", { isPlaceholder: true }),
    ];
    expect(exportImageSources(list)).toEqual(["b.webp", "a.png"]);
    expect(exportImageKey(["b.webp", "a.png"])).toBe('["b.webp","a.png"]');
    expect(exportImageKey([])).toBe("");
  });

  it("loads six at a time in list order and leaves failures out", async () => {
    const sources = Array.from({ length: 9 }, (_, i) => `p${i}.png`);
    let running = 0, peak = 0;
    const started: string[] = [];
    const load = async (src: string) => {
      started.push(src);
      running += 1;
      peak = Math.max(peak, running);
      await new Promise((r) => setTimeout(r, 1));
      running -= 1;
      if (src === "p3.png") return null;
      if (src === "p4.png") throw new Error("broken");
      return picture(src);
    };
    const map = await loadExportImages(sources, load);
    expect(peak).toBe(6);
    expect(started).toEqual(sources);
    expect([...map.keys()].sort()).toEqual(sources.filter((s) => s !== "p3.png" && s !== "p4.png").sort());
  });
});

describe("useExportImageCache", () => {
  it("loads while enabled, reloads on a new source set only, and releases pictures when disabled", async () => {
    const revoke = vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => undefined);
    const load = vi.fn(async (src: string) => picture(src));
    const one = [image("1", "a.png")];
    const { result, rerender } = renderHook(({ list, on }) => useExportImageCache(list, on, load), {
      initialProps: { list: one, on: true },
    });
    expect(result.current.isLoading).toBe(true);
    await waitFor(() => expect(result.current.isLoading).toBe(false));
    expect(result.current.images.get("a.png")).toBeDefined();

    // Same sources (a moved element): no reload.
    rerender({ list: [image("1", "a.png", { x: 50 })], on: true });
    expect(result.current.isLoading).toBe(false);
    expect(load).toHaveBeenCalledTimes(1);

    // A new source set replaces the map and releases the old pictures.
    rerender({ list: [image("1", "a.png"), image("2", "b.png")], on: true });
    expect(result.current.isLoading).toBe(true);
    await waitFor(() => expect(result.current.images.get("b.png")).toBeDefined());
    expect(revoke).toHaveBeenCalledWith("blob:a.png");

    revoke.mockClear();
    act(() => rerender({ list: [], on: false }));
    await waitFor(() => expect(result.current.images.size).toBe(0));
    expect(revoke.mock.calls.map((c) => c[0]).sort()).toEqual(["blob:a.png", "blob:b.png"]);
    expect(result.current.isLoading).toBe(false);
    revoke.mockRestore();
  });

  it("drops a load that a newer source set overtook", async () => {
    const revoke = vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => undefined);
    let releaseSlow: () => void = () => undefined;
    const load = vi.fn((src: string) =>
      src === "slow.png" ? new Promise<Picture>((r) => (releaseSlow = () => r(picture(src)))) : Promise.resolve(picture(src)),
    );
    const { result, rerender } = renderHook(({ list }) => useExportImageCache(list, true, load), {
      initialProps: { list: [image("1", "slow.png")] },
    });
    rerender({ list: [image("2", "fast.png")] });
    await waitFor(() => expect(result.current.images.get("fast.png")).toBeDefined());
    await act(async () => releaseSlow());
    expect(result.current.images.has("slow.png")).toBe(false);
    expect(revoke).toHaveBeenCalledWith("blob:slow.png");
    revoke.mockRestore();
  });
});
