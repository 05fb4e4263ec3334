import { describe, expect, it, vi } from "vitest";
import type { Board } from "@/app/records/board";
import type { CanvasElement, ImageElement } from "@/elements/schema";
import type { ImageBackend, SaveImageRequest } from "../import/imageBackend";
import { PARSE_MESSAGES, PureRefParseError, UnsupportedPureRefVersionError } from "./errors";
import { boardNameFromFileName, importPureRefBoard, PureRefImportIncompleteError, summarizeImport, type PureRefImportDeps } from "./importBoard";
import { emptyReport } from "./mapping";
import { pngLikeBytes } from "./testing/byteWriter";
import { writePureRef1 } from "./testing/writePureRef1";
import { writePureRef2 } from "./testing/writePureRef2";
import { VERSION2_MESSAGES } from "./version2";

const fileBytes = writePureRef1({
  records: [{ png: pngLikeBytes(40, 30, 1) }, { png: pngLikeBytes(40, 30, 1) }, { png: pngLikeBytes(20, 10, 2) }],
  items: [
    { kind: "image", id: 1, z: 3, matrix: { m11: -1, m12: 0, m21: 0, m22: 1 } },
    { kind: "image", id: 2, z: 1, x: 100 },
    { kind: "image", id: 3, z: 2, crop: [{ x: 0, y: 0 }, { x: 10, y: 10 }] },
    { kind: "text", id: 4, text: "note", z: 0 },
  ],
});

function fakeDeps(over: { failSaveAt?: number; saveAnswers?: boolean; deleteFails?: boolean; pending?: boolean } = {}) {
  const calls: string[] = [];
  const stored: { bytes: Uint8Array; request: SaveImageRequest }[] = [];
  let optimized: ((n: { imageId: string; url: string }) => void) | null = null;
  const saved: { board: Board; elements: CanvasElement[] }[] = [];
  const backend: ImageBackend = {
    async saveImage(bytes, request) {
      if (stored.length === over.failSaveAt) throw new Error("disk full");
      stored.push({ bytes, request });
      calls.push(`store ${request.imageId}`);
      return { url: `${request.imageId}.png`, width: 40, height: 30, thumbnailUrl: `${request.imageId}_thumb.webp`, ...(over.pending ? { pendingOptimization: true } : {}) };
    },
    onOptimized(listener) {
      optimized = listener;
      return () => {
        optimized = null;
      };
    },
  };
  let n = 0;
  const deps: PureRefImportDeps = {
    createBoard: async (name) => {
      calls.push(`create ${name}`);
      return { id: "b1", name, createdAt: "", updatedAt: "" };
    },
    saveBoard: async (data) => {
      calls.push("save");
      saved.push(data);
      return over.saveAnswers ?? true;
    },
    deleteBoard: async (id) => {
      calls.push(`delete ${id}`);
      if (over.deleteFails) throw new Error("locked");
    },
    imageBackendFor: () => backend,
    onProgress: (done, total) => calls.push(`progress ${done}/${total}`),
    generateId: () => `id${++n}`,
  };
  return { deps, calls, stored, saved, emitOptimized: (imageId: string, url: string) => optimized?.({ imageId, url }), isListening: () => optimized !== null };
}

describe("importPureRefBoard", () => {
  it("creates the board, stores each distinct picture once in order and saves the elements in stacking order", async () => {
    const fake = fakeDeps();
    const result = await importPureRefBoard(fileBytes, "/home/me/Moods.pur", fake.deps);
    expect(fake.calls).toEqual(["create Moods", "store id1", "progress 1/2", "store id2", "progress 2/2", "save"]);
    expect(fake.stored[0]!.bytes).toEqual(pngLikeBytes(40, 30, 1));
    expect(result).toMatchObject({ imageCount: 3, noteCount: 1, board: { id: "b1", name: "Moods" } });

    const elements = fake.saved[0]!.elements;
    expect(elements.map((e) => [e.type, e.zIndex])).toEqual([["note", 0], ["image", 1], ["image", 2], ["image", 3]]);
    const [, second, cropped, mirrored] = elements as ImageElement[];
    expect(second).toMatchObject({ src: "id1.png", thumbnailSrc: "id1_thumb.webp", originalWidth: 40, originalHeight: 30 });
    expect(cropped).toMatchObject({ src: "id2.png", crop: { x: 0, y: 0, width: 0.5, height: 1 } });
    expect(mirrored).toMatchObject({ src: "id1.png", mirroredX: true });
    expect(mirrored).not.toHaveProperty("pendingOptimization");
    expect(new Set(elements.map((e) => e.id)).size).toBe(4);
  });

  it("names the converted file when a conversion finishes during the import and hands back the rest", async () => {
    const fake = fakeDeps({ pending: true });
    fake.deps.onProgress = (done) => {
      if (done === 1) fake.emitOptimized("id1", "id1.webp");
    };
    const result = await importPureRefBoard(fileBytes, "a.pur", fake.deps);
    const images = fake.saved[0]!.elements.filter((e): e is ImageElement => e.type === "image");
    expect(images.filter((e) => e.src === "id1.webp").every((e) => e.pendingOptimization === undefined)).toBe(true);
    expect(images.filter((e) => e.src === "id1.webp")).toHaveLength(2);
    const stillPending = images.find((e) => e.src === "id2.png")!;
    expect(stillPending.pendingOptimization).toBe(true);
    expect([...result.pendingConversions]).toEqual([["id2", [stillPending.id]]]);
    expect(fake.isListening()).toBe(false);
  });

  it("creates nothing for a file it cannot read", async () => {
    const fake = fakeDeps();
    await expect(importPureRefBoard(fileBytes.subarray(0, 300), "a.pur", fake.deps)).rejects.toThrow(
      new PureRefParseError(PARSE_MESSAGES.endsEarly),
    );
    expect(fake.calls).toEqual([]);
  });

  it.each([
    ["a picture that cannot be stored", { failSaveAt: 1 }, "disk full"],
    ["a board that is not written", { saveAnswers: false }, "The imported board was not written"],
  ])("deletes the new board again after %s", async (_, over, message) => {
    const fake = fakeDeps(over);
    await expect(importPureRefBoard(fileBytes, "a.pur", fake.deps)).rejects.toThrow(message);
    expect(fake.calls.at(-1)).toBe("delete b1");
    expect(fake.isListening()).toBe(false);
  });

  it("says so when the rollback fails too", async () => {
    const fake = fakeDeps({ failSaveAt: 0, deleteFails: true });
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const failure = await importPureRefBoard(fileBytes, "Mine.pur", fake.deps).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(PureRefImportIncompleteError);
    expect((failure as Error).message).toBe(
      "The import failed, and its unfinished board “Mine” could not be removed. You can delete it from your boards.",
    );
    expect(((failure as PureRefImportIncompleteError).cause as Error).message).toBe("disk full");
    expect(error).toHaveBeenCalledWith(expect.stringMatching(/\[importPureRefBoard\]$/), "the failed import could not be undone", {
      boardId: "b1",
      failure: expect.any(Error),
      rollbackFailure: expect.any(Error),
    });
    error.mockRestore();
  });
});

describe("importing a version 2 board", () => {
  it("stores its pictures and saves its picture items and notes as elements", async () => {
    const fake = fakeDeps();
    const bytes = await writePureRef2({
      items: [
        { id: 1, z: 1, transform: { matrix: { m11: 0, m12: 1, m21: -1, m22: 0 } } },
        { id: 2, z: 2, opacity: 0.5, locked: 1, transform: { x: 300 } },
      ],
      pictures: [{ id: 5, width: 40, height: 30, data: pngLikeBytes(40, 30, 1) }],
      pictureItems: [{ id: 1, image: 5 }],
      notes: [{ id: 2, text: "<p>hello</p>", backgroundColor: "#B15300" }],
    });
    const result = await importPureRefBoard(bytes, "v2.pur", fake.deps);
    expect(fake.calls).toEqual(["create v2", "store id1", "progress 1/1", "save"]);
    expect(result).toMatchObject({ imageCount: 1, noteCount: 1 });
    const [image, note] = fake.saved[0]!.elements;
    expect(image).toMatchObject({ type: "image", src: "id1.png", rotation: 90, width: 40, height: 30, zIndex: 0 });
    expect(note).toMatchObject({ type: "note", content: "hello", opacity: 0.5, locked: true, zIndex: 1, colorSlotIndex: 1 });
  });
});

/** A "1.10" file holding one stored PNG record of `total` bytes (shown by no item). */
function withPictureOf(total: number): Uint8Array {
  const small = pngLikeBytes(1, 1);
  const file = writePureRef1({ records: [{ png: small }], items: [] });
  const at = 4 + 8 + 212;
  const big = new Uint8Array(file.length - small.length + total);
  big.set(file.subarray(0, at), 0);
  const view = new DataView(big.buffer);
  big.set(small.subarray(0, 8 + 25), at); // signature and IHDR
  const idatLength = total - (8 + 25) - 12 - 12;
  view.setUint32(at + 33, idatLength);
  view.setUint32(at + 37, 0x49444154);
  const iend = at + 33 + 12 + idatLength;
  view.setUint32(iend + 4, 0x49454e44);
  big.set(file.subarray(at + small.length), at + total);
  return big;
}

describe("files that cannot be imported leave no board and no stored picture", () => {
  const notAPicture = Uint8Array.from([1, 2, 3, 4, 5, 6]);
  const cases: [string, () => Uint8Array | Promise<Uint8Array>, string | typeof UnsupportedPureRefVersionError][] = [
    ["a 200 MB file", () => withPictureOf(200 * 1024 * 1024), "This board contains an image of 200.0 MB, over the 50.0 MB limit for one image. Nothing was imported."],
    ["a 1.10 file cut short", () => fileBytes.subarray(0, fileBytes.length - 30), PARSE_MESSAGES.endsEarly],
    ["a 1.10 file nested too deeply", () => writePureRef1({ items: [nestedText(33)] }), PARSE_MESSAGES.tooDeep],
    ["an unsupported version", () => writePureRef1({ items: [], version: "3.0" }), UnsupportedPureRefVersionError],
    ["a version 2 file with another application id", () => writePureRef2({ applicationId: 7 }), PARSE_MESSAGES.notPureRef],
    ["a version 2 file without its tables", () => writePureRef2({ omit: ["items_images"] }), UnsupportedPureRefVersionError],
    ["a version 2 file with a parent cycle", () => writePureRef2({ items: [{ id: 1, parent: 2 }, { id: 2, parent: 1 }] }), VERSION2_MESSAGES.damaged],
    [
      "a version 2 picture that is not an image",
      () => writePureRef2({ items: [{ id: 1 }], pictures: [{ id: 1, width: 2, height: 2, data: notAPicture }], pictureItems: [{ id: 1, image: 1 }] }),
      "This board has nothing Plixta can import. Nothing was imported.",
    ],
  ];

  it.each(cases)("%s", async (_, make, expected) => {
    const fake = fakeDeps();
    const failure = await importPureRefBoard(await make(), "bad.pur", fake.deps).catch((e: unknown) => e);
    if (typeof expected === "string") expect((failure as Error).message).toBe(expected);
    else expect(failure).toBeInstanceOf(expected);
    expect(fake.calls).toEqual([]);
    expect(fake.stored).toEqual([]);
  });
});

function nestedText(depth: number): Parameters<typeof writePureRef1>[0]["items"][number] {
  let item: Parameters<typeof writePureRef1>[0]["items"][number] = { kind: "text", id: depth, text: "x" };
  for (let d = depth - 1; d >= 0; d--) item = { kind: "text", id: d, text: "x", children: [item] };
  return item;
}

describe("boardNameFromFileName", () => {
  it.each([
    ["C:\\boards\\My <Board>.PUR ", "My Board"],
    ["/home/me/.pur", "PureRef board"],
    ["\u200B.pur", "PureRef board"],
    ["x".repeat(99) + "\u{1F600}\u{1F600}.pur", "x".repeat(99) + "\u{1F600}"],
  ])("%s gives %s", (fileName, name) => {
    expect(boardNameFromFileName(fileName)).toBe(name);
  });
});

describe("summarizeImport", () => {
  const none = emptyReport();
  it.each([
    [3, 1, { boundedCrops: 1 }, "3 images and 1 note. 1 crop was not rectangular, so each became the smallest rectangle around it."],
    [0, 2, { scale: 0.004, drawingsSkipped: 2 }, "2 notes. The board was larger than a Plixta board can be, so it was scaled to <1% of its size to fit. 2 drawings were left out, because Plixta has no drawings yet."],
    [1, 0, { scale: 0.257 }, "1 image. The board was larger than a Plixta board can be, so it was scaled to 25% of its size to fit."],
  ])("%i images, %i notes", (images, notes, report, text) => {
    expect(summarizeImport(images, notes, { ...none, ...report })).toBe(text);
  });
});
