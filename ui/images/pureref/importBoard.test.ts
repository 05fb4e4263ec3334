import { describe, expect, it, vi } from "vitest";
import type { Board } from "@/app/records/board";
import type { CanvasElement, ImageElement } from "@/elements/schema";
import type { ImageBackend, SaveImageRequest } from "../import/imageBackend";
import { PARSE_MESSAGES, PureRefParseError } from "./errors";
import { boardNameFromFileName, importPureRefBoard, PureRefImportIncompleteError, summarizeImport, type PureRefImportDeps } from "./importBoard";
import { emptyReport } from "./mapping";
import { pngLikeBytes } from "./testing/byteWriter";
import { writePureRef1 } from "./testing/writePureRef1";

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
    expect([...result.pendingConversions]).toEqual([["id2", stillPending.id]]);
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
    expect(error).toHaveBeenCalledWith("[importPureRefBoard] the failed import could not be undone", "b1", expect.any(Error), expect.any(Error));
    error.mockRestore();
  });
});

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
