import { describe, expect, it, vi } from "vitest";
import type { CanvasElement } from "@/elements/schema";
import { createSourceLoader } from "./loadImageSource";
import { LRUImageCache } from "./lruImageCache";
import type { Picture } from "./picture";
import { ProgressiveImageLoader, imageList, type ImageElement } from "./progressiveLoader";

const silent = { debug: vi.fn(), info: vi.fn(), warn: vi.fn(), error: vi.fn() };
const settle = () => new Promise((r) => setTimeout(r, 0));

describe("source loader", () => {
  function setup(options: { local?: "ok" | "fail"; cloud?: "ok" | "fail"; allowExternal?: boolean; decodes?: boolean } = {}) {
    const calls: string[] = [];
    const loader = createSourceLoader({
      loadImage: async (name) => {
        calls.push(`load_image ${name}`);
        if (options.local === "fail") throw "Image not found: " + name;
        return new ArrayBuffer(4);
      },
      loadCloudImage: async (path) => {
        calls.push(`load_cloud_image ${path}`);
        if (options.cloud === "fail") throw "download failed";
        return new ArrayBuffer(4);
      },
      allowExternalImages: () => options.allowExternal ?? false,
      loadPicture: async (url) => {
        calls.push(`picture ${url.startsWith("blob:") ? "blob:" : url}`);
        return options.decodes === false ? null : ({ naturalWidth: 10, naturalHeight: 10, src: url } as unknown as HTMLImageElement);
      },
      logger: silent,
    });
    return { loader, calls };
  }

  it("looks a cloud storage path up locally by its file name first, and downloads it only when that fails", async () => {
    const ok = setup();
    expect(await ok.loader("u1/b1/pic.webp")).not.toBeNull();
    expect(ok.calls).toEqual(["load_image pic.webp", "picture blob:"]);

    const fallback = setup({ local: "fail" });
    expect(await fallback.loader("u1/b1/pic.webp")).not.toBeNull();
    expect(fallback.calls).toEqual(["load_image pic.webp", "load_cloud_image u1/b1/pic.webp", "picture blob:"]);

    const both = setup({ local: "fail", cloud: "fail" });
    expect(await both.loader("u1/b1/pic.webp")).toBeNull();
    const local = setup({ local: "fail" });
    expect(await local.loader("pic.webp")).toBeNull();
    expect(local.calls).toEqual(["load_image pic.webp"]);
  });

  it.each(["../secret.png", "a\0.png", "a\\b.png", "C:pic.png", "/etc/passwd", "http://example.com/a.png"])(
    "refuses %j without calling the core",
    async (src) => {
      const { loader, calls } = setup({ allowExternal: true });
      expect(await loader(src)).toBeNull();
      expect(calls).toEqual([]);
    },
  );

  it("fetches https sources only while external images are on; data sources always load directly", async () => {
    const off = setup();
    expect(await off.loader("https://example.com/a.png")).toBeNull();
    expect(off.calls).toEqual([]);
    const on = setup({ allowExternal: true });
    expect(await on.loader("https://example.com/a.png")).not.toBeNull();
    expect(await on.loader("data:image/png;base64,AAAA")).not.toBeNull();
    expect(on.calls).toEqual(["picture https://example.com/a.png", "picture data:image/png;base64,AAAA"]);
  });

  it("releases the object URL of bytes that do not decode", async () => {
    const revoke = vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => undefined);
    const { loader } = setup({ decodes: false });
    expect(await loader("pic.png")).toBeNull();
    expect(revoke).toHaveBeenCalledTimes(1);
    revoke.mockRestore();
  });
});

const img = (id: string, over: Partial<ImageElement> = {}) =>
  ({ id, type: "image", x: 0, y: 0, width: 100, height: 100, rotation: 0, zIndex: 1, src: `${id}.png`, thumbnailSrc: `${id}_thumb.webp`, originalWidth: 100, originalHeight: 100, ...over }) as unknown as CanvasElement;

function harness(options: { full?: (el: ImageElement) => boolean; max?: number } = {}) {
  const pending = new Map<string, (p: Picture | null) => void>();
  const started: string[] = [];
  const loadFn = (src: string) =>
    new Promise<Picture | null>((resolve) => {
      started.push(src);
      pending.set(src, resolve);
    });
  const frames: Array<() => void> = [];
  let now = 0;
  const caches = { main: new LRUImageCache(100, 1e12), thumbs: new LRUImageCache(200, 1e12), full: new LRUImageCache(50, 1e12) };
  const onLoadFailed = vi.fn();
  const onImageLoad = vi.fn();
  const loader = new ProgressiveImageLoader({
    loadFn,
    cache: caches.main,
    progressive: { thumbnailCache: caches.thumbs, fullImageCache: caches.full, shouldLoadFullFor: options.full ?? (() => false) },
    onLoadFailed,
    onImageLoad,
    maxConcurrentLoads: options.max,
    requestFrame: (cb) => frames.push(cb),
    cancelFrame: () => undefined,
    now: () => now,
  });
  const resolve = async (src: string, picture: Picture | null = { naturalWidth: 1, naturalHeight: 1 } as Picture) => {
    pending.get(src)!(picture);
    pending.delete(src);
    await settle();
  };
  const flushFrames = () => frames.splice(0).forEach((f) => f());
  return { loader, started, caches, resolve, onLoadFailed, onImageLoad, flushFrames, advance: (ms: number) => (now += ms) };
}

describe("progressive loader", () => {
  it("loads the thumbnail first and the full picture only when the rule asks for it", async () => {
    const big = new Set(["b"]);
    const h = harness({ full: (el) => big.has(el.id) });
    const elements = [img("a"), img("b"), img("c", { thumbnailSrc: undefined })];
    h.loader.update({ elements });
    expect(h.started).toEqual(["a_thumb.webp", "b_thumb.webp", "b.png", "c.png"]);

    await h.resolve("a_thumb.webp");
    // The thumbnail also stands in for the full picture in the main cache.
    expect(h.caches.main.has("a.png")).toBe(true);
    expect(h.loader.isFullImageLoaded(elements[0] as ImageElement)).toBe(false);
    await h.resolve("b.png");
    expect(h.loader.peekImageForElement(elements[1] as ImageElement)).toBe(h.caches.full.peek("b.png"));
    // Repaints are coalesced to one per frame.
    await h.resolve("c.png");
    expect(h.onImageLoad).not.toHaveBeenCalled();
    h.flushFrames();
    expect(h.onImageLoad).toHaveBeenCalledTimes(1);
    expect(h.loader.version).toBe(1);
  });

  it("runs at most the given number of loads and skips elements outside a known visible set", async () => {
    const h = harness({ max: 2 });
    const elements = ["a", "b", "c", "d"].map((id) => img(id));
    h.loader.update({ elements, visibleImageIds: new Set(["a", "b", "c"]) });
    expect(h.started).toEqual(["a_thumb.webp", "b_thumb.webp"]);
    await h.resolve("a_thumb.webp");
    expect(h.started).toEqual(["a_thumb.webp", "b_thumb.webp", "c_thumb.webp"]);
    expect(h.loader.loadingCount()).toBe(2);
  });

  it("reports a failing source once per cooldown and tries it again on the next pass", async () => {
    const h = harness();
    const elements = [img("a")];
    h.loader.update({ elements, loadEpoch: false });
    await h.resolve("a_thumb.webp", null);
    h.loader.update({ elements, loadEpoch: true });
    await h.resolve("a_thumb.webp", null);
    expect(h.onLoadFailed).toHaveBeenCalledTimes(1);
    h.advance(5000);
    h.loader.update({ elements, loadEpoch: false });
    await h.resolve("a_thumb.webp", null);
    expect(h.onLoadFailed).toHaveBeenCalledTimes(2);
    expect(h.started).toHaveLength(3);
  });

  it("drops the previous board's pictures except those still loading", async () => {
    const h = harness();
    h.loader.update({ elements: [img("a"), img("b")] });
    await h.resolve("a_thumb.webp");
    h.caches.full.set("a.png", { naturalWidth: 1, naturalHeight: 1 } as Picture);
    h.loader.update({ elements: [img("c")] });
    expect(h.caches.thumbs.keys()).toEqual([]);
    expect(h.caches.main.keys()).toEqual([]);
    expect(h.caches.full.keys()).toEqual([]);
    // b's thumbnail was still loading: it lands, and stays until a later pruning.
    await h.resolve("b_thumb.webp");
    expect(h.caches.thumbs.keys()).toEqual(["b_thumb.webp"]);
  });

  it("reloads a picture without touching its thumbnail, and commits nothing after dispose", async () => {
    const h = harness({ full: () => true });
    const a = img("a") as ImageElement;
    h.loader.update({ elements: [a] });
    await h.resolve("a_thumb.webp");
    await h.resolve("a.png");
    h.loader.reloadImage(a);
    expect(h.caches.full.has("a.png")).toBe(false);
    expect(h.caches.thumbs.has("a_thumb.webp")).toBe(true);
    expect(h.onImageLoad).toHaveBeenCalledTimes(1);
    h.loader.dispose();
    await h.resolve("a.png");
    expect(h.caches.full.has("a.png")).toBe(false);
    expect(h.onLoadFailed).not.toHaveBeenCalled();
  });

  it("keeps the image list while no image changed its id, source or size", () => {
    const a = img("a");
    const first = imageList([a, { ...a, id: "n", type: "note" } as CanvasElement]);
    expect(imageList([{ ...a, x: 50 } as CanvasElement], first)).toBe(first);
    expect(imageList([{ ...a, width: 50 } as CanvasElement], first)).not.toBe(first);
    expect(imageList([{ ...a, isPlaceholder: true } as CanvasElement], first)).toEqual([]);
  });
});

describe("renamed pictures", async () => {
  const { carryOverRenamedPicture } = await import("./caches");
  it("serve the optimized name from the picture cached under the original name", () => {
    const full = new LRUImageCache(10, 1e9), main = new LRUImageCache(10, 1e9);
    const picture = { naturalWidth: 1, naturalHeight: 1 } as Picture;
    main.set("a.png", picture);
    carryOverRenamedPicture("a.png", "a.webp", [full, main]);
    expect(main.peek("a.webp")).toBe(picture);
    expect(full.has("a.webp")).toBe(false);
    carryOverRenamedPicture("b.png", "b.png", [full, main]);
    expect(main.keys()).toEqual(["a.png", "a.webp"]);
  });
});
