import { describe, expect, it, vi } from "vitest";
import { mipByteBudget, scaledBudgets } from "./budgets";
import { LRUImageCache, evictionCount, pictureBytes } from "./lruImageCache";
import { MipImages, mipLevelFor } from "./mipImages";
import { isExternalSource, localFileName, sourceForLog, sourceKind } from "./sources";
import { shouldLoadFullImage, visibleImageIds } from "./visibility";
import { createFailureNotices, EXTERNAL_NOTICE_TEXT } from "./failureNotices";
import type { CanvasElement } from "@/elements/schema";
import type { Picture } from "./picture";

const MiB = 1024 * 1024;
const pic = (w: number, h = w, src?: string): Picture => ({ naturalWidth: w, naturalHeight: h, complete: true, src }) as unknown as Picture;
const image = (id: string, over: Partial<Record<string, unknown>> = {}) =>
  ({ id, type: "image", x: 0, y: 0, width: 300, height: 200, rotation: 0, zIndex: 1, src: `${id}.png`, originalWidth: 300, originalHeight: 200, ...over }) as unknown as CanvasElement;

describe("source kinds", () => {
  it.each([
    ["https://example.com/a.png", false, "external"],
    ["  HTTP://example.com/a.png", false, "external"],
    ["ht\ttps://example.com/a.png", false, "external"],
    ["//cdn.example.com/a.png", false, "external"],
    ["\\\\host\\share\\a.png", false, "external"],
    ["https://example.com/a.png", true, "direct"],
    ["data:image/png;base64,AAAA", false, "direct"],
    ["blob:http://127.0.0.1/x", false, "direct"],
    ["u1/b1/pic.webp", false, "cloud"],
    ["pic.webp", false, "local"],
    ["/abs/pic.webp", false, "local"],
    ["C:/x/pic.webp", false, "local"],
    ["http://example.com/a.png", true, "local"],
  ])("%j with external images %s is %s", (src, allow, kind) => {
    expect(sourceKind(src, allow)).toBe(kind);
  });

  it.each([
    ["pic.webp", "pic.webp"],
    ["u1/b1/pic.webp", "pic.webp"],
    ["a\\b.png", null],
    ["C:pic.png", null],
    ["/abs/pic.webp", null],
    ["..png", null],
    ["pic\0.png", null],
    ["", null],
    ["http://example.com/a.png", null],
  ])("the looked-up file name of %j is %j", (src, name) => {
    expect(localFileName(src)).toBe(name);
  });

  it.each([
    ["data:image/png;base64,AAAA", "data:image/png;[26 chars]"],
    ["data:,x", "data:unknown;[7 chars]"],
    ["blob:http://127.0.0.1/abc", "blob:"],
    ["https://example.com/a/b.png?token=secret", "https://example.com/a/b.png"],
    ["u1/b1/pic.webp", "pic.webp"],
  ])("logs %j as %j", (src, shown) => {
    expect(sourceForLog(src)).toBe(shown);
  });

  it("treats leading control characters before a scheme as external", () => {
    expect(isExternalSource("\u0001\u0010 https://x")).toBe(true);
    expect(isExternalSource("/relative")).toBe(false);
  });
});

describe("budgets", () => {
  it.each([
    [8, 256 * MiB, 128 * MiB, 256 * MiB, 64 * MiB],
    [16, 256 * MiB, 128 * MiB, 256 * MiB, 64 * MiB],
    [4, 128 * MiB, 64 * MiB, 128 * MiB, 32 * MiB],
    [2, 64 * MiB, 32 * MiB, 64 * MiB, 32 * MiB],
    [1, 32 * MiB, 16 * MiB, 32 * MiB, 32 * MiB],
    [0.5, 32 * MiB, 16 * MiB, 32 * MiB, 32 * MiB],
    [undefined, 256 * MiB, 128 * MiB, 256 * MiB, 64 * MiB],
    [0, 256 * MiB, 128 * MiB, 256 * MiB, 64 * MiB],
    [Number.NaN, 256 * MiB, 128 * MiB, 256 * MiB, 64 * MiB],
  ])("device memory %s GiB gives full %i, thumbnails %i, main %i, copies %i", (memory, full, thumbnails, main, copies) => {
    const b = scaledBudgets(memory);
    expect([b.full, b.thumbnails, b.main, mipByteBudget(b.mips)]).toEqual([full, thumbnails, main, copies]);
  });

  it("counts a picture as width × height × 4 bytes, unknown sizes as 0", () => {
    expect(pictureBytes(pic(4000, 3000))).toBe(48_000_000);
    expect(pictureBytes(pic(0, 3000))).toBe(0);
  });
});

describe("LRUImageCache", () => {
  const clock = () => {
    let t = 0;
    return () => ++t;
  };

  it("evicts the least recently used picture that is not near the view", () => {
    const cache = new LRUImageCache(2, 1e12, clock());
    cache.set("a", pic(10));
    cache.set("b", pic(10));
    cache.get("a");
    cache.set("c", pic(10));
    expect(cache.keys().sort()).toEqual(["a", "c"]);

    cache.setVisibleKeys(new Set(["a"]));
    cache.set("d", pic(10));
    expect(cache.keys().sort()).toEqual(["a", "d"]);
  });

  it("keeps pictures near the view beyond the entry limit and evicts them only past twice the budget", () => {
    const cache = new LRUImageCache(50, 40_000, clock());
    const keys = Array.from({ length: 51 }, (_, i) => `k${i}`);
    cache.setVisibleKeys(new Set([...keys, "big", "big2", "big3"]));
    const before = evictionCount();
    for (const key of keys) cache.set(key, pic(1));
    expect(cache.size()).toBe(51);
    expect(cache.visibleSize()).toBe(51);

    // 32,604 then 72,604 bytes: over the budget, but not over twice it.
    cache.set("big", pic(90));
    cache.set("big2", pic(100));
    expect(cache.size()).toBe(53);
    expect(evictionCount()).toBe(before);

    // Past twice the budget the oldest visible pictures go (never the new one) until it fits twice the budget.
    cache.set("big3", pic(100));
    expect(cache.keys()).toEqual(["big2", "big3"]);
    expect(evictionCount()).toBe(before + 52);
  });

  it("measures a picture of unknown size again when it is read", () => {
    const cache = new LRUImageCache(10, 1e9, clock());
    const p = { naturalWidth: 0, naturalHeight: 0 } as unknown as Picture & { naturalWidth: number; naturalHeight: number };
    cache.set("a", p);
    expect(cache.bytes()).toBe(0);
    p.naturalWidth = 10;
    p.naturalHeight = 10;
    cache.peek("a");
    expect(cache.bytes()).toBe(0);
    cache.get("a");
    expect(cache.bytes()).toBe(400);
  });

  it("releases blob URLs of deleted, replaced and evicted pictures", () => {
    const revoke = vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => undefined);
    const cache = new LRUImageCache(1, 1e9, clock());
    cache.set("a", pic(1, 1, "blob:one"));
    cache.set("b", pic(1, 1, "blob:two"));
    expect(revoke).toHaveBeenCalledWith("blob:one");
    cache.set("b", pic(1, 1, "blob:three"));
    expect(revoke).toHaveBeenCalledWith("blob:two");
    expect(cache.delete("b")).toBe(true);
    expect(cache.delete("b")).toBe(false);
    expect(revoke).toHaveBeenCalledWith("blob:three");
    cache.set("c", pic(1, 1, "data:x"));
    cache.clear();
    expect(revoke).toHaveBeenCalledTimes(3);
    revoke.mockRestore();
  });
});

describe("full-picture rule and copy levels", () => {
  it.each([
    [2, false, 1, false],
    [2.5, false, 1, true],
    [0.1, true, 1, true],
    [2, false, 1.25, true],
  ])("a 300×200 element at zoom %s (selected %s, ratio %s) needs the full picture: %s", (zoom, selected, ratio, full) => {
    const el = image("a");
    expect(shouldLoadFullImage(el, zoom, selected ? new Set(["a"]) : new Set(), ratio)).toBe(full);
  });

  it.each([
    [3000, 400, 512],
    [3000, 700, 1024],
    [3000, 1100, null],
    [500, 100, null],
    [1024, 600, null],
    [1025, 600, 1024],
  ])("a picture %i px wide drawn at %i device pixels uses level %s", (natural, target, level) => {
    expect(mipLevelFor(natural, target)).toBe(level);
  });
});

describe("downscaled copies", () => {
  const bitmap = (w: number, h: number) => ({ width: w, height: h, close: vi.fn() }) as unknown as ImageBitmap;
  const settle = () => new Promise((r) => setTimeout(r, 0));

  it("draws the picture until its copy is made, then the copy", async () => {
    const make = vi.fn(async (_s: ImageBitmapSource, o: ImageBitmapOptions) => bitmap(o.resizeWidth!, o.resizeHeight!));
    const mips = new MipImages(make, 64 * MiB);
    const p = pic(3000, 1500);
    expect(mips.get("a.png", p, 400)).toBe(p);
    expect(mips.get("a.png", p, 400)).toBe(p);
    await settle();
    expect(make).toHaveBeenCalledTimes(1);
    expect(make.mock.calls[0]![1]).toMatchObject({ resizeWidth: 512, resizeHeight: 256, resizeQuality: "high" });
    const copy = mips.get("a.png", p, 400);
    expect(copy).not.toBe(p);
    expect((copy as unknown as ImageBitmap).width).toBe(512);
  });

  it("throws away a copy whose source was invalidated meanwhile", async () => {
    let finish: (b: ImageBitmap) => void = () => undefined;
    const make = vi.fn(() => new Promise<ImageBitmap>((r) => (finish = r)));
    const mips = new MipImages(make, 64 * MiB);
    const p = pic(3000);
    mips.get("a.png", p, 400);
    mips.invalidate("a.png");
    const late = bitmap(512, 512);
    finish(late);
    await settle();
    expect(mips.size()).toBe(0);
    expect(late.close).toHaveBeenCalled();
  });

  it("marks a source whose copy comes back too wide and draws its picture from then on", async () => {
    const make = vi.fn(async () => bitmap(3000, 3000));
    const mips = new MipImages(make, 64 * MiB);
    const p = pic(3000);
    mips.get("a.png", p, 400);
    await settle();
    expect(mips.get("a.png", p, 400)).toBe(p);
    await settle();
    expect(make).toHaveBeenCalledTimes(1);
    mips.invalidate("a.png");
    mips.get("a.png", p, 400);
    expect(make).toHaveBeenCalledTimes(2);
  });

  it("runs at most four jobs at once", async () => {
    const pending: Array<(b: ImageBitmap) => void> = [];
    const make = vi.fn(() => new Promise<ImageBitmap>((r) => pending.push(r)));
    const mips = new MipImages(make, 64 * MiB);
    const pictures = Array.from({ length: 6 }, () => pic(3000));
    pictures.forEach((p, i) => mips.get(`p${i}`, p, 400));
    expect(make).toHaveBeenCalledTimes(4);
    pending[0]!(bitmap(512, 512));
    await settle();
    expect(make).toHaveBeenCalledTimes(5);
  });
});

describe("visible images", () => {
  const view = { zoom: 1, panX: 0, panY: 0, canvasWidth: 800, canvasHeight: 600 };

  it("holds the images meeting the view plus 40 screen pixels, and keeps its identity when unchanged", () => {
    const elements = [image("in"), image("edge", { x: 430, y: 0 }), image("far", { x: 2000 }), { ...image("note"), type: "note" } as CanvasElement];
    const first = visibleImageIds(elements, view)!;
    expect([...first].sort()).toEqual(["edge", "in"]);
    expect(visibleImageIds(elements, { ...view, panX: 1 }, first)).toBe(first);
    expect([...visibleImageIds(elements, { ...view, panX: 2000 }, first)!]).toEqual(["far"]);
  });

  it("is unknown while the view has no size", () => {
    expect(visibleImageIds([image("a")], { ...view, canvasWidth: 0 })).toBeUndefined();
    expect(visibleImageIds([image("a")], null)).toBeUndefined();
  });
});

describe("failure notices", () => {
  function setup() {
    let now = 0;
    const notifications = { warning: vi.fn(), error: vi.fn() };
    const notices = createFailureNotices({
      isBlockedExternal: (src) => src.startsWith("https:"),
      hasThumbnail: (src) => src === "thumbed.png",
      notifications,
      warn: vi.fn(),
      now: () => now,
    });
    return { notices, notifications, advance: (ms: number) => (now += ms) };
  }

  it("shows the external-images warning at most once per 30 seconds, again after another board opens", () => {
    const { notices, notifications, advance } = setup();
    notices.onLoadFailed("https://a");
    advance(29_999);
    notices.onLoadFailed("https://b");
    expect(notifications.warning).toHaveBeenCalledTimes(1);
    expect(notifications.warning).toHaveBeenCalledWith("External images not loaded", EXTERNAL_NOTICE_TEXT);
    advance(1);
    notices.onLoadFailed("https://b");
    expect(notifications.warning).toHaveBeenCalledTimes(2);
    notices.resetWindow();
    notices.onLoadFailed("https://c");
    expect(notifications.warning).toHaveBeenCalledTimes(3);
  });

  it.each([
    ["thumbed.png", null],
    ["u1/b1/pic.webp", "Failed to load image: pic.webp"],
    ["a\\b\\", "Failed to load image: Unknown"],
  ])("a failure of %j shows %j", (src, message) => {
    const { notices, notifications } = setup();
    notices.onLoadFailed(src);
    if (message === null) expect(notifications.error).not.toHaveBeenCalled();
    else expect(notifications.error).toHaveBeenCalledWith("Image Load Failed", message);
  });
});
