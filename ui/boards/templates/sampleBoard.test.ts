import { describe, expect, it, vi } from "vitest";
import { createSampleBoard, SAMPLE_IMAGE_SIZES } from "./sampleBoard";

const board = { id: "b", name: "Sample board", createdAt: "", updatedAt: "" };

function options(overrides = {}) {
  let n = 0;
  return {
    createBoard: vi.fn(async () => board),
    saveBoard: vi.fn(async (_data: unknown) => true),
    imageBackend: { saveImage: vi.fn(async (_: Uint8Array, { imageId }: { imageId: string }) => ({ url: `${imageId}.webp`, width: 0, height: 0 })) },
    listBoards: vi.fn(async () => [board]),
    countBoardElements: vi.fn(async () => 0),
    existingSampleBoardId: null,
    loadAssets: async () => SAMPLE_IMAGE_SIZES.map(([id, w, h]) => ({ id, url: `${w}x${h}`, mimeType: "image/webp" as const })),
    readAssetBytes: async (asset: { url: string }) => new TextEncoder().encode(asset.url),
    generateId: () => `id${n++}`,
    ...overrides,
  };
}

describe("sample board", () => {
  it("lays the eight images out centred, three to a row", async () => {
    const opts = options();
    opts.imageBackend.saveImage.mockImplementation(async (bytes: Uint8Array, { imageId }: { imageId: string }) => {
      const [w, h] = new TextDecoder().decode(bytes).split("x").map(Number);
      return { url: `${imageId}.webp`, width: w!, height: h! };
    });
    const result = await createSampleBoard(opts);
    expect(result).toMatchObject({ created: true, imageCount: 8, failedCount: 0 });
    const saved = (opts.saveBoard.mock.calls as unknown[][])[0]![0] as { elements: Array<Record<string, number>> };
    expect(saved.elements.map((e) => [e.x, e.y, e.width, e.height, e.zIndex])).toEqual([
      [-528, -564, 360, 240, 0],
      [-144, -564, 270, 360, 1],
      [150, -564, 360, 151, 2],
      [-528, -180, 360, 360, 3],
      [-144, -180, 360, 180, 4],
      [240, -180, 288, 360, 5],
      [-528, 204, 360, 360, 6],
      [-144, 204, 360, 240, 7],
    ]);
  });

  it("reopens a sample board that still has elements without storing images", async () => {
    const opts = options({ existingSampleBoardId: "b", countBoardElements: vi.fn(async () => 3) });
    await expect(createSampleBoard(opts)).resolves.toMatchObject({ board, created: false });
    expect(opts.imageBackend.saveImage).not.toHaveBeenCalled();
  });

  it.each([
    ["every image fails", { imageBackend: { saveImage: async () => Promise.reject("x") } }, "Not one of the 8 sample images could be saved"],
    ["the save is skipped", { saveBoard: async () => false }, "The sample board was not written"],
    ["the board cannot be made", { createBoard: async () => Promise.reject("x") }, "Could not create the sample board"],
  ])("fails when %s", async (_label, overrides, message) => {
    await expect(createSampleBoard(options(overrides))).rejects.toMatchObject({ name: "SampleBoardError", message });
  });
});
