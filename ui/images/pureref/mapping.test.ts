import { describe, expect, it } from "vitest";
import { decompose, mapPureRefBoard, PureRefImportRefusedError, type PlannedImageElement } from "./mapping";
import type { PureRefBoard, PureRefColor, PureRefEmbeddedImage, PureRefImageItem, PureRefTextItem } from "./model";

const identity = { m11: 1, m12: 0, m21: 0, m22: 1 };
const clear: PureRefColor = { r: 0, g: 0, b: 0, alpha: 0 };

function picture(over: Partial<PureRefImageItem> = {}): PureRefImageItem {
  return {
    kind: "image",
    id: 1,
    source: null,
    name: null,
    matrix: identity,
    x: 0,
    y: 0,
    z: 0,
    pixmapMatrix: identity,
    pixmapOffset: { x: 0, y: 0 },
    cropPath: [],
    embeddedImage: 0,
    children: [],
    ...over,
  };
}

function text(over: Partial<PureRefTextItem> = {}): PureRefTextItem {
  return {
    kind: "text",
    id: 2,
    text: "",
    matrix: identity,
    x: 0,
    y: 0,
    z: 0,
    color: { r: 0, g: 0, b: 0, alpha: 1 },
    background: clear,
    children: [],
    ...over,
  };
}

function stored(width: number, height: number, fill = 1, over: Partial<PureRefEmbeddedImage> = {}): PureRefEmbeddedImage {
  return { bytes: new Uint8Array(16).fill(fill), width, height, ...over };
}

function board(over: Partial<PureRefBoard>): PureRefBoard {
  return { version: "1.10", images: [], texts: [], embeddedImages: [stored(400, 300)], ...over };
}

const onlyImage = (b: PureRefBoard) => mapPureRefBoard(b).elements[0] as PlannedImageElement;

describe("mapPureRefBoard places pictures", () => {
  it("centres an untransformed picture on the origin", () => {
    const plan = mapPureRefBoard(board({ images: [picture()] }));
    expect(plan.elements).toEqual([{ kind: "image", image: 0, x: -200, y: -150, width: 400, height: 300, rotation: 0, zIndex: 0 }]);
    expect(plan.images).toEqual([{ bytes: expect.any(Uint8Array), mimeType: "image/png", width: 400, height: 300 }]);
    expect(plan.report.scale).toBe(1);
  });

  it.each([
    ["horizontal mirror", { m11: -1, m12: 0, m21: 0, m22: 1 }, { mirroredX: true }, 0],
    ["vertical mirror", { m11: 1, m12: 0, m21: 0, m22: -1 }, { mirroredY: true }, 0],
    ["rotation by 90 degrees", { m11: 0, m12: 1, m21: -1, m22: 0 }, {}, 90],
    ["horizontal mirror rotated by 30 degrees", { m11: -Math.cos(Math.PI / 6), m12: -Math.sin(Math.PI / 6), m21: -Math.sin(Math.PI / 6), m22: Math.cos(Math.PI / 6) }, { mirroredX: true }, 30],
  ])("decomposes a %s", (_, matrix, mirror, rotation) => {
    const element = onlyImage(board({ images: [picture({ matrix })] }));
    expect(element.mirroredX).toBe((mirror as { mirroredX?: true }).mirroredX);
    expect(element.mirroredY).toBe((mirror as { mirroredY?: true }).mirroredY);
    expect(element.rotation).toBeCloseTo(rotation, 6);
    expect([element.width, element.height]).toEqual([400, 300]);
  });

  it("turns a crop outline into fractions and a rotated outline into its bounding rectangle", () => {
    const rect = onlyImage(
      board({
        images: [picture({ cropPath: [{ x: 100, y: 30 }, { x: 300, y: 30 }, { x: 300, y: 150 }, { x: 100, y: 150 }] })],
      }),
    );
    expect(rect.crop).toEqual({ x: 0.25, y: 0.1, width: 0.5, height: 0.4 });
    expect([rect.width, rect.height]).toEqual([200, 120]);

    const plan = mapPureRefBoard(
      board({
        embeddedImages: [stored(1000, 1000)],
        images: [picture({ cropPath: [{ x: 500, y: 100 }, { x: 900, y: 500 }, { x: 500, y: 900 }, { x: 100, y: 500 }] })],
      }),
    );
    expect((plan.elements[0] as PlannedImageElement).crop).toEqual({ x: 0.1, y: 0.1, width: 0.8, height: 0.8 });
    expect(plan.report.boundedCrops).toBe(1);
  });

  it("grows a tiny crop to the smallest crop around its centre", () => {
    const element = onlyImage(
      board({
        embeddedImages: [stored(1000, 1000)],
        images: [picture({ cropPath: [{ x: 499, y: 499 }, { x: 501, y: 501 }] })],
      }),
    );
    expect(element.crop).toEqual({ x: 0.495, y: 0.495, width: 0.01, height: 0.01 });
    expect([element.width, element.height]).toEqual([10, 10]);
  });

  it("reads the crop through the pixmap transform", () => {
    // The pixmap is shown at half size, offset so its centre is the item's origin.
    const element = onlyImage(
      board({
        images: [
          picture({
            pixmapMatrix: { m11: 0.5, m12: 0, m21: 0, m22: 0.5 },
            pixmapOffset: { x: -100, y: -75 },
            cropPath: [{ x: -100, y: -75 }, { x: 0, y: 75 }],
          }),
        ],
      }),
    );
    expect(element.crop).toEqual({ x: 0, y: 0, width: 0.5, height: 1 });
    expect([element.width, element.height]).toEqual([100, 150]);
  });

  it("leaves out pictures it cannot place and counts linked and unstorable ones", () => {
    const plan = mapPureRefBoard(
      board({
        embeddedImages: [stored(400, 300), stored(10, 10, 2, { mimeType: null })],
        images: [
          picture({ id: 1, pixmapMatrix: { m11: 0, m12: 0, m21: 0, m22: 0 } }),
          picture({ id: 2, embeddedImage: null }),
          picture({ id: 3, embeddedImage: 1 }),
          picture({ id: 4, grayscale: true, matrix: { m11: 1, m12: 0, m21: 0.5, m22: 1 } }),
        ],
      }),
    );
    expect(plan.elements).toHaveLength(1);
    expect(plan.report).toMatchObject({ linkedImagesSkipped: 1, unsupportedImagesSkipped: 1, grayscaleShownInColor: 1, straightened: 1 });
  });

  it("stores byte-identical pictures once and only pictures an element shows", () => {
    const plan = mapPureRefBoard(
      board({
        embeddedImages: [stored(5, 5, 9), stored(400, 300, 1), stored(400, 300, 1)],
        images: [picture({ id: 1, embeddedImage: 1, z: 1 }), picture({ id: 2, embeddedImage: 2, x: 500, z: 0 })],
      }),
    );
    expect(plan.images).toHaveLength(1);
    expect(plan.elements.map((e) => (e as PlannedImageElement).image)).toEqual([0, 0]);
  });
});

describe("mapPureRefBoard maps texts to notes", () => {
  it.each([
    ["red text on a clear background", { color: { r: 1, g: 0, b: 0, alpha: 1 } }, 1, "#FFD0A8"],
    ["black text on a clear background", {}, 6, "#B6EFC1"],
    ["an opaque white background", { background: { r: 1, g: 1, b: 1, alpha: 1 } }, 3, "#FCCBFD"],
  ])("picks the note colour of %s", (_, over, slot, color) => {
    const note = mapPureRefBoard(board({ texts: [text(over)] })).elements[0]!;
    expect(note).toMatchObject({ kind: "note", colorSlotIndex: slot, color });
  });

  it("sizes notes from their text and replaces angle brackets and cuts long texts", () => {
    const plan = mapPureRefBoard(board({ texts: [text({ text: "" }), text({ text: "a<b" }), text({ text: "x".repeat(12_000) })] }));
    const [empty, angled, long] = plan.elements as { content: string; width: number; height: number }[];
    expect([empty!.width, empty!.height]).toEqual([120, 52]);
    expect(angled!.content).toBe("a‹b");
    expect(long!.content).toHaveLength(10_000);
    expect(long!.width).toBe(480);
    expect(plan.report).toMatchObject({ anglesReplacedNotes: 1, truncatedNotes: 1 });
  });

  it("places a picture's text children through its transform and stacks them with it", () => {
    const caption = text({ id: 7, text: "hi", x: 10, y: 0, z: 5 });
    const plan = mapPureRefBoard(
      board({
        images: [picture({ id: 1, z: 2, x: 1000, matrix: { m11: 2, m12: 0, m21: 0, m22: 2 }, children: [caption] })],
        texts: [text({ id: 8, z: 3, x: 5000 })],
      }),
    );
    expect(plan.elements.map((e) => e.kind)).toEqual(["image", "note", "note"]);
    const [image, child] = plan.elements;
    // The child's box is twice its base size, its origin 20 units right of the picture's.
    expect(child!.width).toBe(2 * 120);
    expect(child!.x - image!.x).toBe(20);
  });
});

describe("mapPureRefBoard orders, fits and refuses", () => {
  it("sorts by stacking path, a prefix first, then by file order", () => {
    const plan = mapPureRefBoard(
      board({
        embeddedImages: [stored(10, 10, 1), stored(10, 10, 2), stored(10, 10, 3)],
        images: [
          picture({ id: 1, embeddedImage: 0, stack: [2, 1] }),
          picture({ id: 2, embeddedImage: 1, stack: [2] }),
          picture({ id: 3, embeddedImage: 2, stack: [1, 9] }),
        ],
      }),
    );
    expect(plan.elements.map((e) => [(e as PlannedImageElement).image, e.zIndex])).toEqual([
      [2, 0],
      [1, 1],
      [0, 2],
    ]);
  });

  it.each([
    ["a board 1,000,000 units wide", [picture({ id: 1, x: -500_000 }), picture({ id: 2, x: 499_600 })], 0.4],
    ["a picture 20,000 pixels wide", [picture({ embeddedImage: 1 })], 0.5],
  ])("scales %s to fit", (_, images, scale) => {
    const plan = mapPureRefBoard(board({ embeddedImages: [stored(400, 300), stored(20_000, 100, 2)], images }));
    expect(plan.report.scale).toBeCloseTo(scale, 9);
    for (const e of plan.elements) {
      expect(Math.abs(e.x)).toBeLessThanOrEqual(200_000);
      expect(e.width).toBeLessThanOrEqual(10_000);
    }
  });

  it("imports ten thousand items and refuses one more", () => {
    const texts = (n: number) => Array.from({ length: n }, (_, i) => text({ id: i, x: i }));
    expect(mapPureRefBoard(board({ texts: texts(10_000) })).elements).toHaveLength(10_000);
    expect(() => mapPureRefBoard(board({ texts: texts(10_001) }))).toThrow(
      "This board has 10,001 items, and a Plixta board holds at most 10,000. Nothing was imported.",
    );
  });

  it.each([
    [
      "only linked pictures",
      board({ images: [picture({ embeddedImage: null })] }),
      "Every image in this board is linked to a file on disk rather than saved inside the board, so there is nothing to import. Nothing was imported.",
    ],
    ["nothing", board({}), "This board has nothing Plixta can import. Nothing was imported."],
    [
      "a stored picture over the limit",
      board({ embeddedImages: [stored(1, 1), { bytes: new Uint8Array(52_428_801), width: 1, height: 1 }], images: [picture()] }),
      "This board contains an image of 50.0 MB, over the 50.0 MB limit for one image. Nothing was imported.",
    ],
    [
      "an item at an endless position",
      board({ images: [picture({ x: Infinity })] }),
      "This PureRef file is damaged: an item has no usable position or size. Nothing was imported.",
    ],
  ])("refuses a board of %s", (_, input, message) => {
    expect(() => mapPureRefBoard(input)).toThrow(new PureRefImportRefusedError(message));
  });
});

describe("decompose", () => {
  it("separates rotation, scale, mirroring and shear", () => {
    expect(decompose({ a: 0, b: -2, c: 2, d: 0 })).toMatchObject({ rotation: 270, scaleX: 2, scaleY: 2, mirrored: false, sheared: false });
    expect(decompose({ a: 1, b: 0, c: 1, d: 1 }).sheared).toBe(true);
    expect(decompose({ a: 0, b: 0, c: 0, d: 0 })).toEqual({ rotation: 0, scaleX: 0, scaleY: 0, mirrored: false, sheared: false });
  });
});
