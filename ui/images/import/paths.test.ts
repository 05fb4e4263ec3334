import { describe, expect, it, vi } from "vitest";
import type { FailureReason } from "./errors";
import { importChosenFiles, importDroppedFileList, importDroppedPaths, importFilesAt, uploadImageFiles, type ImportContext } from "./importPaths";
import type { UploadPlacement } from "./uploader";
import { summarizeBatchImport } from "./batchNotifier";
import { validateImageUrl } from "./validateImageUrl";
import { classifyDropPath, imageTypeForName, isSupportedImageFile, mimeTypeForName, nameOfPath } from "./fileTypes";

const TOO_LARGE: FailureReason = { title: "File Too Large", message: "Maximum file size is 50.0 MB. Your file is 60.0 MB.", summary: "over the 50.0 MB size limit" };

function context(opts: { readOnly?: boolean; failNames?: string[]; elements?: number; moveDuringBatch?: boolean } = {}) {
  const uploads: Array<{ name: string; x: number; y: number }> = [];
  const placements: Array<UploadPlacement | undefined> = [];
  let elements = opts.elements ?? 0;
  let viewport = { zoom: 1, panX: 100, panY: 50 };
  // The view sizing reads; every upload zooms it, as a user may while a batch runs.
  let sizing = { zoom: 1, canvasWidth: 1000, canvasHeight: 800 };
  const notifications = { loading: vi.fn(), notify: vi.fn(), dismiss: vi.fn(), warning: vi.fn(), error: vi.fn() };
  const fit = vi.fn();
  const ctx: ImportContext = {
    uploadImage: async (file, x, y, report, placement) => {
      const name = (file as Blob & { label?: string }).label ?? (file as File).name ?? "";
      if (opts.failNames?.includes(name)) {
        report?.(TOO_LARGE);
        throw new Error("too large");
      }
      uploads.push({ name, x, y });
      placements.push(placement);
      elements += 1;
      if (opts.moveDuringBatch) viewport = { ...viewport, panX: viewport.panX + 1 };
      sizing = { ...sizing, zoom: sizing.zoom * 1.2 };
    },
    notifications,
    readOnly: () => opts.readOnly ?? false,
    readFile: async (path) => new TextEncoder().encode(path),
    viewport: () => viewport,
    creationPosition: () => ({ x: 7, y: 8 }),
    batchFit: { snapshot: () => ({ elementCount: elements, boardId: "b", viewport }), fit },
    sizingViewport: () => sizing,
    windowSize: () => ({ width: 1000, height: 800 }),
  };
  return { ctx, uploads, placements, notifications, fit };
}

const file = (name: string) => new File([new Uint8Array(3)], name, { type: name.endsWith(".png") ? "image/png" : "" });
const summaryOf = (n: ReturnType<typeof context>["notifications"]) => n.notify.mock.calls.at(-1)?.[0];

describe("batch summaries", () => {
  const state = (total: number, succeeded: number, failed: number) => ({ total, succeeded, failed });
  it.each([
    ["nothing at all", state(0, 0, 0), [], {}, null],
    ["only skipped", state(0, 0, 0), [], { skipped: 1, skippedExtensions: [".txt"] }, { kind: "skipped", title: "Nothing Imported", message: "1 skipped (.txt)." }],
    ["success with skips", state(1, 1, 0), [], { skipped: 2, skippedExtensions: [".txt", ".pdf"] }, { kind: "success", title: "Import Complete", message: "1 image imported successfully. 2 skipped (.txt, .pdf)." }],
    ["partial", state(3, 2, 1), [TOO_LARGE], {}, { kind: "partial", title: "Import Complete", message: "2 of 3 images imported successfully. 1 failed: over the 50.0 MB size limit." }],
    ["one failure with its reason", state(1, 0, 1), [TOO_LARGE], {}, { kind: "failed", title: "File Too Large", message: TOO_LARGE.message }],
    ["failures without reasons", state(2, 0, 2), [], {}, { kind: "failed", title: "Upload Failed", message: "Failed to upload 2 images. Please try again." }],
    ["fewer reasons than failures", state(3, 0, 3), [TOO_LARGE, TOO_LARGE], {}, { kind: "failed", title: "Upload Failed", message: "Failed to upload 3 images: over the 50.0 MB size limit (2 of 3)." }],
    ["drop skips", state(1, 1, 0), [], { remoteSkipped: 1, fileUriSkipped: 2 }, {
      kind: "success", title: "Import Complete", message: "1 image imported successfully. 1 skipped (dragged from a browser). 2 skipped (dropped as a link, not a file).",
    }],
  ] as const)("%s", (_label, s, reasons, extra, expected) => {
    expect(summarizeBatchImport(s, reasons, extra)).toEqual(expected);
  });
});

describe("import paths", () => {
  it("toolbar input: a PNG among other files ends in one success summary naming the skipped extensions", async () => {
    const t = context();
    await importChosenFiles(t.ctx, [file("a.txt"), file("p.png"), file("b.PDF")]);
    expect(t.uploads).toEqual([{ name: "p.png", x: 7, y: 8 }]);
    expect(summaryOf(t.notifications)).toMatchObject({ type: "success", title: "Import Complete", message: "1 image imported successfully. 2 skipped (.txt, .pdf).", duration: 5000 });
    expect(t.notifications.loading).not.toHaveBeenCalled();
  });

  it("toolbar input with only text ends in 'Nothing Imported'; the dialog says 'Invalid File Type'", async () => {
    const t = context();
    await importChosenFiles(t.ctx, [file("notes.txt")]);
    expect(summaryOf(t.notifications)).toMatchObject({ type: "warning", title: "Nothing Imported", message: "1 skipped (.txt)." });
    await uploadImageFiles(t.ctx, ["/home/u/notes.txt"], () => ({ x: 0, y: 0 }));
    expect(t.notifications.warning).toHaveBeenCalledWith("Invalid File Type", "Only image files are supported (.jpg, .jpeg, .png, .gif, .bmp, .webp, .svg). Selected: .txt");
  });

  it("a batch of three with one failure counts in one loading toast and replaces it by the summary", async () => {
    const t = context({ failNames: ["2.png"] });
    await importChosenFiles(t.ctx, [file("1.png"), file("2.png"), file("3.png")]);
    const ids = new Set(t.notifications.loading.mock.calls.map((c) => c[0]));
    expect(ids.size).toBe(1);
    const [id] = ids;
    expect(id).toMatch(/^batch-import-\d+$/);
    expect(summaryOf(t.notifications)).toMatchObject({ id, type: "warning", message: "2 of 3 images imported successfully. 1 failed: over the 50.0 MB size limit." });
  });

  it("dialog files all land on the chosen point, and the view fits a board that was empty while it stayed put", async () => {
    const t = context();
    const names = ["/p/a.png", "/p/b.jpg", "/p/c.gif", "/p/d.webp", "/p/e.jpeg"];
    await uploadImageFiles(t.ctx, names, () => ({ x: 5, y: 6 }), { batchFit: true });
    expect(t.uploads.map((u) => [u.x, u.y])).toEqual(Array(5).fill([5, 6]));
    expect(t.fit).toHaveBeenCalledOnce();

    const moved = context({ moveDuringBatch: true });
    await uploadImageFiles(moved.ctx, names.slice(0, 2), () => ({ x: 0, y: 0 }), { batchFit: true });
    expect(moved.fit).not.toHaveBeenCalled();
  });

  it("dialog: a stop from positionFor fails the rest", async () => {
    const t = context();
    await uploadImageFiles(t.ctx, ["/a.png", "/b.png", "/c.png"], (i) => (i < 1 ? { x: 0, y: 0 } : null));
    expect(t.uploads).toHaveLength(1);
    expect(summaryOf(t.notifications)).toMatchObject({ type: "warning", message: "1 of 3 images imported successfully. 2 failed." });
  });

  it("pasted files land 30 units apart diagonally from the given point, with no summary", async () => {
    const t = context();
    await importFilesAt(t.ctx, [1, 2, 3, 4, 5].map((i) => file(`${i}.png`)), { x: 100, y: 50 });
    expect(t.uploads.map((u) => [u.x, u.y])).toEqual([[100, 50], [130, 80], [160, 110], [190, 140], [220, 170]]);
    expect(t.notifications.notify).not.toHaveBeenCalled();
    const [loadingId] = t.notifications.loading.mock.calls[0]!;
    expect(t.notifications.dismiss).toHaveBeenCalledWith(loadingId);
  });

  it("a pasted picture that fails rejects after the others went in", async () => {
    const t = context({ failNames: ["2.png"] });
    await expect(importFilesAt(t.ctx, [file("1.png"), file("2.png"), file("3.png")], { x: 0, y: 0 })).rejects.toThrow("too large");
    expect(t.uploads.map((u) => u.name)).toEqual(["1.png", "3.png"]);
    expect(t.notifications.notify).not.toHaveBeenCalled();
  });

  it("a view-only board adds nothing and says why", async () => {
    const t = context({ readOnly: true });
    await uploadImageFiles(t.ctx, ["/a.png"], () => ({ x: 0, y: 0 }));
    await importChosenFiles(t.ctx, [file("a.png")]);
    await importDroppedPaths(t.ctx, ["/a.png"]);
    expect(t.uploads).toEqual([]);
    expect(t.notifications.warning).toHaveBeenCalledTimes(3);
    expect(t.notifications.warning).toHaveBeenCalledWith("View-Only Board", expect.stringContaining("view-only access"));
  });

  it("drop: browser links alone only warn; with an image they are counted in the summary", async () => {
    const t = context();
    await importDroppedPaths(t.ctx, ["https://x.test/a.png", "http://x.test/b.png"]);
    expect(t.notifications.warning.mock.calls).toEqual([[ "Can't drop from a browser", expect.stringContaining("Save the image to your computer first") ]]);
    expect(t.notifications.notify).not.toHaveBeenCalled();

    await importDroppedPaths(t.ctx, ["/home/u/a.png", "https://x.test/b.png"]);
    expect(summaryOf(t.notifications)).toMatchObject({ message: "1 image imported successfully. 1 skipped (dragged from a browser)." });
  });

  it("drop: pictures are centred at their placed size on the drop point, 30 units further each, sized for the view the drop began with", async () => {
    const startView = { zoom: 1, canvasWidth: 1000, canvasHeight: 800 };
    const t = context();
    // window 1000×800, pan (100, 50), zoom 1: the point (600, 500) is board (200, 150)
    await importDroppedPaths(t.ctx, ["/a.png", "/b.png", "/c.png"], { x: 600, y: 500 });
    expect(t.uploads.map((u) => [u.x, u.y])).toEqual([[200, 150], [230, 180], [260, 210]]);
    expect(t.placements).toEqual(Array(3).fill({ centred: true, sizingViewport: startView }));

    const page = context();
    await importDroppedFileList(page.ctx, [file("a.png"), file("b.png")], { x: -5, y: 7 });
    expect(page.uploads.map((u) => [u.x, u.y])).toEqual([[-5, 7], [25, 37]]);
    expect(page.placements).toEqual(Array(2).fill({ centred: true, sizingViewport: startView }));

    // Without a drop position the pictures' corners go to the view centre, 30 units apart.
    const unplaced = context();
    await importDroppedPaths(unplaced.ctx, ["/a.png", "/b.png"]);
    expect(unplaced.uploads.map((u) => [u.x, u.y])).toEqual([[100, 50], [130, 80]]);
    expect(unplaced.placements.map((p) => p?.centred)).toEqual([false, false]);
  });

  it("drop: PureRef files are imported after the pictures", async () => {
    const t = context();
    const order: string[] = [];
    t.ctx.importPureRef = async (bytes, name) => {
      order.push(`pur:${name}:${new TextDecoder().decode(bytes)}`);
    };
    const upload = t.ctx.uploadImage;
    t.ctx.uploadImage = async (...args) => {
      order.push("image");
      return upload(...args);
    };
    await importDroppedPaths(t.ctx, ["/b/board.PUR ", "/a.png"]);
    expect(order).toEqual(["image", "pur:/b/board.PUR :/b/board.PUR "]);
  });

  it("drop: a PureRef file that cannot be read is reported and the next one still imported", async () => {
    const t = context();
    const imported: string[] = [];
    t.ctx.importPureRef = async (_bytes, name) => void imported.push(name);
    t.ctx.readFile = async (path) => (path === "/gone.pur" ? Promise.reject(new Error("ENOENT")) : new Uint8Array(1));
    await importDroppedPaths(t.ctx, ["/gone.pur", "/kept.pur"]);
    expect(t.notifications.error).toHaveBeenCalledWith("Couldn't import PureRef board", "The file could not be read.");
    expect(imported).toEqual(["/kept.pur"]);

    // A page drop of files (no shell paths) takes the same branch.
    await importDroppedFileList(t.ctx, [new File([new Uint8Array(2)], "page.pur"), file("p.png")], { x: 0, y: 0 });
    expect(imported).toEqual(["/kept.pur", "page.pur"]);
    expect(t.uploads.map((u) => u.name)).toEqual(["p.png"]);
  });
});

describe("image types by file name", () => {
  it.each([
    ["a.PNG", true, "image/png", "image/png"],
    ["b.photo.jpeg", true, "image/jpeg", "image/jpeg"],
    ["c.svg", true, "image/svg+xml", "image/svg+xml"],
    ["d.txt", false, "", "image/png"],
    ["noextension", false, "", "image/png"],
    // Names of inherited object members are no image types.
    ["e.constructor", false, "", "image/png"],
    ["f.__proto__", false, "", "image/png"],
  ])("%s: supported %s, type %j, import type %s", (name, supported, mime, importType) => {
    expect(isSupportedImageFile(name)).toBe(supported);
    expect(mimeTypeForName(name)).toBe(mime);
    expect(imageTypeForName(name)).toBe(importType);
  });
});

describe("path names and classes", () => {
  it.each([
    ["/home/u/a.png", "local"],
    ["C:\\pics\\a.png", "local"],
    ["file:///home/u/a.png", "fileLink"],
    ["HTTPS://x.test/a.png", "remote"],
    ["data:image/png;base64,AAAA", "remote"],
    ["ftp://x/a.png", "remote"],
  ] as const)("%s is %s", (path, kind) => {
    expect(classifyDropPath(path)).toBe(kind);
  });

  it("drops the query of an address but keeps a plain path whole", () => {
    expect(nameOfPath("https://x.test/a.png?w=100#f")).toBe("https://x.test/a.png");
    expect(nameOfPath("/tmp/odd?name.png")).toBe("/tmp/odd?name.png");
    expect(nameOfPath("/x/y", "  given.jpg ")).toBe("given.jpg");
  });
});

describe("validateImageUrl", () => {
  it.each([
    ["", "INVALID_URL", "URL is required"],
    ["not a url", "INVALID_URL", "Invalid URL format"],
    ["http://example.com/a.png", "INSECURE_PROTOCOL", "Only HTTPS URLs are allowed. Received protocol: http:"],
    ["https://192.168.1.20/a.png", "PRIVATE_IP", "URLs pointing to private/internal addresses are not allowed: 192.168.1.20"],
    ["https://[::1]/a.png", "PRIVATE_IP", "URLs pointing to private/internal addresses are not allowed: [::1]"],
    ["https://[::ffff:10.0.0.1]/a.png", "PRIVATE_IP", expect.any(String)],
    ["https://[fe80::1%25eth0]/a.png", "INVALID_URL", "Invalid URL format"],
    ["https://[fd12::1]/", "PRIVATE_IP", expect.any(String)],
    ["https://2130706433/", "PRIVATE_IP", expect.any(String)],
    ["https://0177.0.0.1/", "PRIVATE_IP", expect.any(String)],
    ["https://172.20.1.1/", "PRIVATE_IP", expect.any(String)],
    ["https://169.254.169.254/latest", "PRIVATE_IP", expect.any(String)],
    ["https://metadata.google.internal/", "PRIVATE_IP", expect.any(String)],
    ["https://127.0.0.1.nip.io/", "PRIVATE_IP", expect.any(String)],
    ["https://my.localhost/", "PRIVATE_IP", expect.any(String)],
  ])("%s is refused", (url, code, message) => {
    expect(validateImageUrl(url)).toEqual({ valid: false, code, message });
  });

  it.each(["https://example.com/a.png", "https://172.32.0.1/a.png", "https://[2001:db8::1]/a.png", "https://8.8.8.8/x"])("%s is allowed", (url) => {
    expect(validateImageUrl(url)).toEqual({ valid: true, url });
  });
});

describe("drops through the installed import", () => {
  it("ignores a second drop while the first is still being handled", async () => {
    const { installImageImport } = await import("./activeImport");
    const { importDroppedFiles } = await import("./session");
    const t = context();
    let release: () => void = () => undefined;
    const gate = new Promise<void>((r) => (release = r));
    const upload = t.ctx.uploadImage;
    t.ctx.uploadImage = async (...args) => {
      await gate;
      return upload(...args);
    };
    const uninstall = installImageImport(t.ctx);
    const first = importDroppedFiles(["/a.png"]);
    await importDroppedFiles(["/b.png"]);
    release();
    await first;
    expect(t.uploads.map((u) => u.name)).toHaveLength(1);
    await importDroppedFiles(["/c.png"]);
    expect(t.uploads).toHaveLength(2);
    uninstall();
  });
});
