import { afterEach, describe, expect, it, vi } from "vitest";
import { convertDragDropPayload, createDesktopClipboardAdapter, createDesktopDialogAdapter, createDesktopFileAdapter, createDesktopUrlAdapter } from "./desktopAdapters";
import { createDesktopImageStorageAdapter } from "./imageStorageAdapter";
import { tokenFromAuthPayload } from "./realtimeAdapter";
import { installFakeCore } from "../../testing/fakeCore";

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("dialog adapter", () => {
  it.each([
    ["several paths", ["/a.png", "/b.png"], ["/a.png", "/b.png"]],
    ["one path", "/a.png", ["/a.png"]],
    ["a cancelled dialog", null, null],
  ])("answers %s as a list", async (_label, answer, expected) => {
    const core = installFakeCore({ "plugin:dialog|open": () => answer });
    const options = { multiple: true, filters: [{ name: "Images", extensions: ["png"] }] };
    expect(await createDesktopDialogAdapter().openFiles(options)).toEqual(expected);
    expect(core.commandCalls()[0]).toMatchObject({ name: "plugin:dialog|open", body: { options } });
  });
});

describe("URL adapter", () => {
  it.each([
    ["", "Invalid URL: URL must be a non-empty string"],
    ["ftp://example.com/file", "Invalid URL protocol: Only http:, https:, mailto: are allowed"],
    ["not an address", "Invalid URL protocol: Only http:, https:, mailto: are allowed"],
    ["javascript:alert(1)", "Invalid URL protocol: Only http:, https:, mailto: are allowed"],
  ])("refuses %j without opening anything", async (url, message) => {
    const core = installFakeCore({ "plugin:opener|open_url": () => null });
    await expect(createDesktopUrlAdapter().openUrl(url)).rejects.toThrow(message);
    expect(core.commandCalls()).toEqual([]);
  });

  it("opens allowed addresses and wraps an opener failure with its text", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const core = installFakeCore({ "plugin:opener|open_url": () => null });
    await createDesktopUrlAdapter().openUrl("mailto:team@example.com");
    expect(core.commandCalls()[0]).toMatchObject({ name: "plugin:opener|open_url", body: { url: "mailto:team@example.com" } });
    installFakeCore({ "plugin:opener|open_url": () => { throw "no browser"; } });
    await expect(createDesktopUrlAdapter().openUrl("https://example.com")).rejects.toThrow("Failed to open URL: no browser");
  });
});

describe("clipboard adapter", () => {
  it("answers null for empty or blank text, and the text otherwise", async () => {
    let text = "   \n ";
    installFakeCore({ "plugin:clipboard-manager|read_text": () => text });
    const clipboard = createDesktopClipboardAdapter();
    await expect(clipboard.readText()).resolves.toBeNull();
    text = " hello ";
    await expect(clipboard.readText()).resolves.toBe(" hello ");
  });

  it("reads an image through its size and RGBA bytes", async () => {
    installFakeCore({
      "plugin:clipboard-manager|read_image": () => 7,
      "plugin:image|size": (body) => ((body as { rid: number }).rid === 7 ? { width: 1, height: 1 } : null),
      "plugin:image|rgba": () => new Uint8Array([1, 2, 3, 4]).buffer,
    });
    await expect(createDesktopClipboardAdapter().readImage()).resolves.toEqual({ rgbaData: new Uint8Array([1, 2, 3, 4]), width: 1, height: 1 });
  });

  it("turns read failures into null, logging only the unexpected ones", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    let failure = "The clipboard is empty";
    const core = installFakeCore({ "plugin:clipboard-manager|read_image": () => { throw failure; } });
    const clipboard = createDesktopClipboardAdapter();
    await expect(clipboard.readImage()).resolves.toBeNull();
    expect(error).not.toHaveBeenCalled();
    failure = "permission denied";
    await expect(clipboard.readImage()).resolves.toBeNull();
    expect(error).toHaveBeenCalledTimes(1);
    expect(core.logLines()).toEqual([{ level: 5, message: 'Unexpected clipboard read error: "CoreError: permission denied"' }]);
  });
});

describe("file adapter", () => {
  it("refuses URLs of other schemes and reads file URLs as paths", async () => {
    const core = installFakeCore({ "plugin:fs|read_file": () => new Uint8Array([5]).buffer });
    const files = createDesktopFileAdapter();
    await expect(files.readFile(new URL("https://example.com/a.png"))).rejects.toThrow(new TypeError("Must be a file URL."));
    await expect(files.readFile(new URL("file:///tmp/my%20image.png"))).resolves.toEqual(new Uint8Array([5]));
    expect(core.commandCalls()[0]?.body).toEqual({ path: "/tmp/my image.png" });
  });
});

describe("drag-and-drop conversion", () => {
  it.each([
    [{ type: "enter", paths: ["/a"], position: { x: 1, y: 2, extra: 3 }, id: 9 }, { type: "enter", paths: ["/a"], position: { x: 1, y: 2 } }],
    [{ type: "drop", paths: ["/a", 4] }, { type: "drop", paths: ["/a"] }],
    [{ type: "over", paths: ["/a"], position: { x: 5, y: 6 } }, { type: "over", position: { x: 5, y: 6 } }],
    [{ type: "leave", paths: ["/a"], position: { x: 1, y: 1 } }, { type: "leave" }],
    [{ paths: ["/a"] }, null],
    [null, null],
  ])("converts %j", (payload, expected) => {
    expect(convertDragDropPayload(payload)).toEqual(expected);
  });

  it("drops unknown types with a warning", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    expect(convertDragDropPayload({ type: "hover" })).toBeNull();
    expect(warn).toHaveBeenCalled();
  });
});

describe("image-storage adapter", () => {
  it("checks its input before sending anything", async () => {
    const core = installFakeCore();
    const images = createDesktopImageStorageAdapter();
    await expect(images.saveImage("", new Uint8Array([1]), { imageFormat: "webp" })).rejects.toThrow("imageId must be a non-empty string");
    await expect(images.saveImage("i", new Uint8Array(), { imageFormat: "webp" })).rejects.toThrow("imageData must be a non-empty Uint8Array");
    await expect(images.saveImage("i", new Uint8Array([1]), { imageFormat: "gif" as "webp" })).rejects.toThrow("imageFormat must be one of: original, webp");
    await expect(images.loadImage("")).rejects.toThrow("imagePath must be a non-empty string");
    expect(core.commandCalls()).toEqual([]);
  });

  it("sends the bytes raw with its headers and renames the answer's fields", async () => {
    const core = installFakeCore({
      save_image: () => ({ id: "i", path: "images/i.webp", width: 2, height: 3, thumbnail_path: "images/thumbs/i.webp", pending_optimization: true }),
    });
    const saved = await createDesktopImageStorageAdapter().saveImage("i", new Uint8Array([1, 2]), { imageFormat: "original" });
    expect(core.calls[0]?.headers).toMatchObject({ "x-image-id": "i", "x-image-format": "original", "x-background-conversion": "false" });
    expect(saved).toEqual({ id: "i", path: "images/i.webp", width: 2, height: 3, thumbnailPath: "images/thumbs/i.webp", pendingOptimization: true });
  });
});

describe("auth-token-changed payloads", () => {
  it.each([
    [null, ""],
    ["tok", "tok"],
    ["", undefined],
    [{ access_token: "t2" }, "t2"],
    [{ access_token: null }, ""],
    [{ access_token: "" }, ""],
    [{ other: 1 }, undefined],
  ])("%j gives %j", (payload, token) => {
    expect(tokenFromAuthPayload(payload)).toBe(token);
  });
});
