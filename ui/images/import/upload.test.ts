import { describe, expect, it, vi } from "vitest";
import type { ImageStorageAdapter, ImageOptimizedEvent } from "@/app/platform/adapters/types";
import type { CanvasElement } from "@/elements/schema";
import { computeInitialImageSize } from "./initialSize";
import { createImageBackend } from "./imageBackend";
import { createImageUploader, type UploaderStore } from "./uploader";
import { ImageTooLargeToOpenError } from "./errors";
import { sanitizeSvgBlob, sanitizeSvgMarkup } from "./svgSanitize";
import { onboardingEvents } from "@/app/onboarding/eventChannel";

describe("computeInitialImageSize", () => {
  const view = (canvasWidth: number, canvasHeight: number, zoom = 1) => ({ zoom, canvasWidth, canvasHeight });
  it.each([
    ["area limit decides", 5000, 4000, "medium", view(1600, 900), { width: 894, height: 715 }],
    ["view decides", 3000, 2000, "medium", view(1200, 800), { width: 960, height: 640 }],
    ["small pictures are never enlarged", 300, 200, "large", view(100000, 100000), { width: 300, height: 200 }],
    ["small preset without a view", 300, 200, "small", undefined, { width: 300, height: 200 }],
    ["fit has no area limit", 5000, 4000, "fit", undefined, { width: 5000, height: 4000 }],
    ["a thin picture keeps its area along its long side", 1_000_000, 1, "small", undefined, { width: 160000, height: 1 }],
    ["a zero size passes unchanged", 0, 50, "medium", view(800, 600), { width: 0, height: 50 }],
  ] as const)("%s", (_label, w, h, preset, viewport, expected) => {
    expect(computeInitialImageSize(w, h, { preset, ...(viewport ? { viewport } : {}) })).toEqual(expected);
  });
});

function fakeStorage(answer: Partial<{ path: string; width: number; height: number; thumbnailPath: string | null; pendingOptimization: boolean }> = {}) {
  let optimized: ((e: ImageOptimizedEvent) => void) | null = null;
  const saveImage = vi.fn(async (id: string) => ({
    id,
    path: answer.path ?? `${id}.png`,
    width: answer.width ?? 300,
    height: answer.height ?? 200,
    thumbnailPath: answer.thumbnailPath === undefined ? `${id}_thumb.webp` : answer.thumbnailPath,
    pendingOptimization: answer.pendingOptimization ?? false,
  }));
  const storage = {
    saveImage,
    onImageOptimized: (handler: (e: ImageOptimizedEvent) => void) => {
      optimized = handler;
      return () => {
        optimized = null;
      };
    },
  } as unknown as ImageStorageAdapter;
  return { storage, saveImage, optimize: (e: ImageOptimizedEvent) => optimized?.(e) };
}

function fakeStore(elements: Partial<CanvasElement>[] = []) {
  const list = [...elements] as CanvasElement[];
  const uploads = new Map<string, unknown>();
  const placeholders: unknown[] = [];
  const placeholdersSeen: string[] = [];
  const store: UploaderStore = {
    addElement: (el) => list.push(el as unknown as CanvasElement),
    updateElementInBackground: (id, changes) => {
      const i = list.findIndex((e) => e.id === id);
      if (i >= 0) list[i] = { ...list[i], ...changes } as CanvasElement;
    },
    getElements: () => list,
    addUploadingImage: (id, p) => {
      uploads.set(id, p);
      placeholders.push(p);
      placeholdersSeen.push(id);
    },
    removeUploadingImage: (id) => uploads.delete(id),
    getViewport: () => ({ zoom: 1, panX: 0, panY: 0, canvasWidth: 1600, canvasHeight: 900 }),
  };
  return { store, list, uploads, placeholders, placeholdersSeen };
}

function setup(opts: { answer?: Parameters<typeof fakeStorage>[0]; elements?: Partial<CanvasElement>[]; format?: "original" | "webp" } = {}) {
  const storage = fakeStorage(opts.answer);
  const store = fakeStore(opts.elements);
  const notifications = { error: vi.fn() };
  let n = 0;
  const uploader = createImageUploader({
    backend: createImageBackend(storage.storage),
    store: store.store,
    notifications,
    getSaveHints: () => ({ imageFormat: opts.format ?? "original", backgroundConversion: opts.format === "webp" }),
    getInitialImageSize: () => "medium",
    newId: () => `id-${++n}`,
  });
  return { ...storage, ...store, notifications, uploader };
}

const png = (size = 10) => new Blob([new Uint8Array(size)], { type: "image/png" });
const sized = (bytes: number, type = "image/png") => ({ type, size: bytes, arrayBuffer: async () => new ArrayBuffer(4) }) as unknown as Blob;

describe("the upload step", () => {
  it("adds an image element with the stored names, the next zIndex and no placeholder left", async () => {
    const t = setup({ elements: [{ id: "a", zIndex: 7 } as Partial<CanvasElement>] });
    await t.uploader.uploadImage(png(), 10, Number.NaN);
    const added = t.list[1] as unknown as Record<string, unknown>;
    expect(added).toEqual({
      id: "id-3", type: "image", x: 10, y: 0, width: 300, height: 200, rotation: 0, zIndex: 8,
      src: "id-2.png", originalWidth: 300, originalHeight: 200, thumbnailSrc: "id-2_thumb.webp",
    });
    expect(t.placeholdersSeen).toEqual(["id-1"]);
    expect(t.uploads.size).toBe(0);
  });

  it("reports each added image on the onboarding channel with the open board, and nothing for a failed one", async () => {
    const events: unknown[] = [];
    const off = onboardingEvents.subscribe((event) => void events.push(event));
    const t = setup();
    t.store.getBoardId = () => "board-1";
    await t.uploader.uploadImage(png(), 0, 0);
    t.saveImage.mockRejectedValueOnce("Failed to write image: disk full");
    await expect(t.uploader.uploadImage(png(), 0, 0, () => undefined)).rejects.toBeDefined();
    off();
    expect(events).toEqual([{ type: "item.added", boardId: "board-1", elementType: "image" }]);
  });

  it("centres a picture at its placed size, placeholder too, sized for the view it is given", async () => {
    // 4000×3000 stored as 2048×1536: the "medium" area limit gives 923×692 in the board's own 1600×900 view.
    const t = setup({ answer: { width: 2048, height: 1536 } });
    await t.uploader.uploadImage(png(), 0, 0, undefined, { centred: true });
    expect(t.placeholders[0]).toEqual({ x: -100, y: -100, width: 200, height: 200 });
    expect(t.list[0]).toMatchObject({ x: -461.5, y: -346, width: 923, height: 692, originalWidth: 2048, originalHeight: 1536 });

    // A smaller given view decides the size (0.8 × 1000 / 2048), whatever the board's view is now.
    await t.uploader.uploadImage(png(), 100, 100, undefined, { centred: true, sizingViewport: { zoom: 1, canvasWidth: 1000, canvasHeight: 1000 } });
    expect(t.list[1]).toMatchObject({ x: -300, y: -200, width: 800, height: 600 });
  });

  it("gives the first element of an empty board zIndex 1 and leaves out a missing thumbnail", async () => {
    const t = setup({ answer: { thumbnailPath: null } });
    await t.uploader.uploadImage(png(), 0, 0);
    expect(t.list[0]).toMatchObject({ zIndex: 1 });
    expect(t.list[0]).not.toHaveProperty("thumbnailSrc");
  });

  it.each([
    ["exactly the limit is accepted", 52_428_800, "image/png", null],
    ["one byte over is refused", 52_428_801, "image/png", { title: "File Too Large", message: "Maximum file size is 50.0 MB. Your file is 50.0 MB.", summary: "over the 50.0 MB size limit" }],
    ["60 MB is refused", 62_914_560, "image/png", { title: "File Too Large", message: "Maximum file size is 50.0 MB. Your file is 60.0 MB.", summary: "over the 50.0 MB size limit" }],
    ["text is refused", 10, "text/plain", {
      title: "Invalid File Type",
      message: 'Invalid file type "text/plain". Allowed types: image/jpeg, image/png, image/gif, image/webp, image/svg+xml, image/bmp',
      summary: "not a supported image type",
    }],
    ["BMP is stored like the other types", 10, "image/bmp", null],
    ["a file without a type is refused", 10, "", expect.objectContaining({ title: "Invalid File Type" })],
  ])("%s", async (_label, bytes, type, reason) => {
    const t = setup();
    const report = vi.fn();
    const result = t.uploader.uploadImage(sized(bytes, type), 0, 0, report);
    if (reason === null) {
      await result;
      expect(t.saveImage).toHaveBeenCalledOnce();
      return;
    }
    await expect(result).rejects.toBeInstanceOf(Error);
    expect(report).toHaveBeenCalledWith(reason);
    expect(t.saveImage).not.toHaveBeenCalled();
    expect(t.placeholdersSeen).toEqual([]);
    expect(t.list).toEqual([]);
  });

  it("shows the failure as an error toast when nobody takes the reason", async () => {
    const t = setup();
    await expect(t.uploader.uploadImage(sized(62_914_560), 0, 0)).rejects.toThrow();
    expect(t.notifications.error).toHaveBeenCalledWith("File Too Large", "Maximum file size is 50.0 MB. Your file is 60.0 MB.");
  });

  it("turns the core's refusal into the plain message, except a picture too large to open", async () => {
    const t = setup();
    t.saveImage.mockRejectedValueOnce("This image is too large to open (40000×30000 pixels). Try a smaller copy.");
    const report = vi.fn();
    await expect(t.uploader.uploadImage(png(), 0, 0, report)).rejects.toBeInstanceOf(ImageTooLargeToOpenError);
    expect(report).toHaveBeenLastCalledWith({ title: "Upload Failed", message: "This image is too large to open (40000×30000 pixels). Try a smaller copy.", summary: "too large to open" });
    t.saveImage.mockRejectedValueOnce("Failed to write image: disk full");
    await expect(t.uploader.uploadImage(png(), 0, 0, report)).rejects.toBe("Failed to write image: disk full");
    expect(report).toHaveBeenLastCalledWith({ title: "Upload Failed", message: "Failed to upload image. Please try again.", summary: "the upload failed" });
    expect(t.uploads.size).toBe(0);
  });

  it.each([
    ["webp", { imageFormat: "webp", backgroundConversion: true }],
    ["original", { imageFormat: "original" }],
  ] as const)("sends the save hints of the %s setting", async (format, options) => {
    const t = setup({ format });
    await t.uploader.uploadImage(png(), 0, 0);
    expect(t.saveImage).toHaveBeenCalledWith("id-2", expect.any(Uint8Array), options);
  });

  it("points the element at the optimized file only for conversions it asked for, until disposed", async () => {
    const t = setup({ answer: { pendingOptimization: true } });
    await t.uploader.uploadImage(png(), 0, 0);
    expect(t.list[0]).toMatchObject({ src: "id-2.png", pendingOptimization: true });
    t.optimize({ imageId: "someone-else", originalPath: "x.png", optimizedPath: "x.webp" });
    expect(t.list[0]).toMatchObject({ src: "id-2.png" });
    t.optimize({ imageId: "id-2", originalPath: "id-2.png", optimizedPath: "id-2.webp" });
    expect(t.list[0]).toMatchObject({ src: "id-2.webp", pendingOptimization: false });

    await t.uploader.uploadImage(png(), 0, 0);
    t.uploader.dispose();
    t.optimize({ imageId: "id-5", originalPath: "id-5.png", optimizedPath: "id-5.webp" });
    expect(t.list[1]).toMatchObject({ src: "id-5.png" });
  });

  it("sanitizes SVG pictures and reports an SVG that is too large", async () => {
    const t = setup();
    const svg = new Blob(['<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script><rect width="5" height="5"/></svg>'], { type: "image/svg+xml" });
    await t.uploader.uploadImage(svg, 0, 0);
    const sent = new TextDecoder().decode((t.saveImage.mock.calls[0] as unknown[])[1] as Uint8Array);
    expect(sent).toContain("<rect");
    expect(sent).not.toContain("script");

    const report = vi.fn();
    await expect(t.uploader.uploadImage(new Blob(["x".repeat(196_561)], { type: "image/svg+xml" }), 0, 0, report)).rejects.toThrow(
      "SVG is too large to sanitize: 196561 bytes exceeds the 196560-byte ceiling.",
    );
    expect(report).toHaveBeenCalledWith({
      title: "SVG too large",
      message: "This SVG is 192.0 KB, over the 192.0 KB limit for SVG files, and was not uploaded.",
      summary: "SVGs over the 192.0 KB limit",
    });
    expect(t.uploads.size).toBe(0);
  });
});

describe("SVG sanitizing", () => {
  it("drops scripts, handlers, style and outside links", () => {
    const clean = sanitizeSvgMarkup(
      '<svg xmlns="http://www.w3.org/2000/svg"><script>x()</script><a href="https://evil.example/"><rect onclick="x()" style="fill:red" width="1" height="1"/></a><use href="#r"/></svg>',
    );
    expect(clean).not.toMatch(/script|onclick|style=|evil/);
    expect(clean).toContain('href="#r"');
  });

  it("accepts a file at the input ceiling and refuses one over the sanitized estimate", async () => {
    const body = (n: number) => `<svg xmlns="http://www.w3.org/2000/svg"><desc>${"a".repeat(n)}</desc></svg>`;
    const overhead = body(0).length;
    await expect(sanitizeSvgBlob(new Blob([body(196_560 - overhead)]))).resolves.toBeInstanceOf(Blob);
    await expect(sanitizeSvgBlob(new Blob([body(196_561 - overhead)]))).rejects.toThrow("SVG is too large to sanitize: 196561 bytes exceeds the 196560-byte ceiling.");
  });
});
