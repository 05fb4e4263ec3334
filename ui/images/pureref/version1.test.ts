import { describe, expect, it } from "vitest";
import { PARSE_MESSAGES, PureRefParseError, unknownItemMessage } from "./errors";
import { parsePureRef1 } from "./version1";
import { readVersionText } from "./versionText";
import { ByteWriter, pngLikeBytes } from "./testing/byteWriter";
import { type FixtureBoard1, type FixtureItem, writePureRef1 } from "./testing/writePureRef1";

const rotated90 = { m11: 0, m12: 1, m21: -1, m22: 0 };
const mirrored = { m11: -1, m12: 0, m21: 0, m22: 1 };

const richBoard: FixtureBoard1 = {
  records: [{ png: pngLikeBytes(40, 30, 1) }, { png: pngLikeBytes(8, 9, 2) }, { duplicateOf: 2 }],
  items: [
    { kind: "image", id: 1, source: "C:/pics/a.png", name: "a", matrix: rotated90, x: 100, y: 50, z: 2 },
    {
      kind: "image",
      id: 2,
      source: "b.png",
      matrix: mirrored,
      x: -5,
      y: 7,
      z: 1,
      pixmapOffset: { x: -4, y: -4.5 },
      crop: [
        { x: 0, y: 0 },
        { x: 4, y: 0 },
        { x: 4, y: 4.5 },
      ],
      children: [{ kind: "text", id: 9, text: "caption", padding: 3 }],
      padding: 5,
    },
    { kind: "image", id: 3, source: "copy of a" },
    {
      kind: "text",
      id: 4,
      text: "line 1\nsmile \u{1F600}",
      x: 3,
      y: 4,
      z: 5,
      color: { spec: 2, alpha: 32768, c: [65535, 0, 52428] },
      background: { c: [65535, 0, 0] },
      children: [{ kind: "text", id: 5, text: "child", children: [{ kind: "text", id: 6, text: null }] }],
    },
  ],
};

describe("parsePureRef1", () => {
  it("reads pictures, texts, transforms, crops, children and the stored pictures", () => {
    const board = parsePureRef1(writePureRef1(richBoard));
    expect(board.version).toBe("1.10");
    expect(board.embeddedImages.map(({ width, height, mimeType }) => ({ width, height, mimeType }))).toEqual([
      { width: 40, height: 30, mimeType: undefined },
      { width: 8, height: 9, mimeType: undefined },
    ]);
    expect(board.embeddedImages[0]!.bytes).toEqual(pngLikeBytes(40, 30, 1));

    const [a, b, copy] = board.images;
    expect(a).toMatchObject({ id: 1, source: "C:/pics/a.png", name: "a", matrix: rotated90, x: 100, y: 50, z: 2 });
    expect(a!.embeddedImage).toBe(0);
    expect(b).toMatchObject({ id: 2, source: "b.png", name: null, matrix: mirrored, pixmapOffset: { x: -4, y: -4.5 } });
    expect(b!.cropPath).toEqual([
      { x: 0, y: 0 },
      { x: 4, y: 0 },
      { x: 4, y: 4.5 },
    ]);
    expect(b!.embeddedImage).toBe(1);
    expect(b!.children.map((c) => c.text)).toEqual(["caption"]);
    // The third record repeats item 2's picture.
    expect(copy!.embeddedImage).toBe(1);

    const [text] = board.texts;
    expect(text!.text).toBe("line 1\nsmile \u{1F600}");
    expect(text!.color.alpha).toBeCloseTo(32768 / 65535);
    // HSV with no hue and no saturation is a grey of its value.
    expect(text!.color).toMatchObject({ r: 0.8, g: 0.8, b: 0.8 });
    expect(text!.background).toMatchObject({ r: 1, g: 0, b: 0, alpha: 1 });
    expect(text!.children[0]!.children[0]).toMatchObject({ id: 6, text: "" });
    expect(board).not.toHaveProperty("unsupported");
  });

  it("converts HSV colours by sector", () => {
    const colorOf = (c: [number, number, number]) =>
      parsePureRef1(writePureRef1({ items: [{ kind: "text", id: 1, text: "", color: { spec: 2, c } }] })).texts[0]!.color;
    expect(colorOf([12000, 65535, 65535])).toMatchObject({ r: 0, g: 1, b: 0 });
    expect(colorOf([24000, 65535, 65535])).toMatchObject({ r: 0, g: 0, b: 1 });
    const orange = colorOf([3000, 65535, 65535]);
    expect([orange.r, orange.g, orange.b]).toEqual([1, 0.5, 0]);
  });

  it("resolves the stored picture only through table entries that name a record start", () => {
    const records = [{ png: pngLikeBytes(2, 2) }, { duplicateOf: 12 }, { duplicateOf: 11 }];
    const items: FixtureItem[] = [
      { kind: "image", id: 10 },
      { kind: "image", id: 11 },
      { kind: "image", id: 12 },
    ];
    const board = parsePureRef1(
      writePureRef1({ records, items, table: [{ id: 10, position: 300 }, { id: 11, record: 1 }, { id: 12, record: 2 }] }),
    );
    // Item 10 names no record start; 11 and 12 repeat each other.
    expect(board.images.map((i) => i.embeddedImage)).toEqual([null, null, null]);
  });

  it("gives an empty model for a file with no items and no records", () => {
    expect(parsePureRef1(writePureRef1({ items: [] }))).toEqual({
      version: "1.10",
      images: [],
      texts: [],
      embeddedImages: [],
    });
  });
});

function nested(depth: number): FixtureItem {
  let item: FixtureItem = { kind: "text", id: depth, text: "x" };
  for (let d = depth - 1; d >= 0; d--) item = { kind: "text", id: d, text: "x", children: [item] };
  return item;
}

function withOddText(): Uint8Array {
  const bytes = writePureRef1({ items: [{ kind: "text", id: 1, text: "ab" }] });
  // The text's length field follows the record end and the type name.
  const at = 4 + 8 + 212 + 8 + 4 + "GraphicsTextItem".length * 2;
  new DataView(bytes.buffer).setUint32(at, 3);
  return bytes;
}

function withLength(text: string, length: number): Uint8Array {
  const bytes = writePureRef1({ items: [{ kind: "text", id: 1, text }] });
  const at = 4 + 8 + 212 + 8 + 4 + "GraphicsTextItem".length * 2;
  new DataView(bytes.buffer).setUint32(at, length);
  return bytes;
}

function withCropCount(count: number): Uint8Array {
  const bytes = writePureRef1({ items: [{ kind: "image", id: 1, crop: [{ x: 1, y: 1 }] }] });
  const view = new DataView(bytes.buffer);
  // The crop count is the only u32 1 after the pixmap transform's 1.0 (m33).
  const m33 = new ByteWriter().f64(1).finish();
  let at = -1;
  for (let i = bytes.length - 8; i >= 0; i--) {
    if (m33.every((b, k) => bytes[i + k] === b) && view.getUint32(i + 8) === 1) {
      at = i + 8;
      break;
    }
  }
  view.setUint32(at, count);
  return bytes;
}

const pngWithoutSize = (() => {
  const w = new ByteWriter().bytes([137, 80, 78, 71, 13, 10, 26, 10]);
  return w.u32(0).u32(0x49454e44).u32(0).finish();
})();

describe("parsePureRef1 refuses damaged files", () => {
  const cases: [string, Uint8Array, string][] = [
    ["first four bytes all set", Uint8Array.of(255, 255, 255, 255, 0, 0), PARSE_MESSAGES.notPureRef],
    ["a version with letters", new ByteWriter().qstring("abc").finish(), PARSE_MESSAGES.notPureRef],
    ["an empty version", new ByteWriter().qstring("").finish(), PARSE_MESSAGES.notPureRef],
    ["a version of 17 characters", new ByteWriter().qstring("1.100000000000000").finish(), PARSE_MESSAGES.notPureRef],
    ["an odd text length", withOddText(), PARSE_MESSAGES.badText],
    ["a text longer than the file", withLength("ab", 0xfffffffe), PARSE_MESSAGES.endsEarly],
    ["a crop count larger than the bytes left", withCropCount(0x7fffffff), PARSE_MESSAGES.endsEarly],
    ["an unknown item type", writePureRef1({ items: [{ kind: "other", typeName: "GraphicsArrow" }] }), unknownItemMessage("GraphicsArrow")],
    ["an item type with other characters", writePureRef1({ items: [{ kind: "other", typeName: "Item 1" }] }), PARSE_MESSAGES.noType],
    ["an item without type", writePureRef1({ items: [{ kind: "other", typeName: null }] }), PARSE_MESSAGES.noType],
    ["items nested 33 deep", writePureRef1({ items: [nested(33)] }), PARSE_MESSAGES.tooDeep],
    [
      "a picture nested in a picture",
      writePureRef1({ items: [{ kind: "image", id: 1, children: [{ kind: "image", id: 2 }] }] }),
      PARSE_MESSAGES.nestedImage,
    ],
    [
      "a picture nested in a text",
      writePureRef1({ items: [{ kind: "text", id: 1, text: "", children: [{ kind: "image", id: 2 }] }] }),
      PARSE_MESSAGES.nestedImage,
    ],
    ["a body longer than its record", writePureRef1({ items: [{ kind: "text", id: 1, text: "", endDelta: -1 }] }), PARSE_MESSAGES.overrun],
    ["a record end past the file", writePureRef1({ items: [{ kind: "text", id: 1, text: "", endDelta: 1e6 }] }), PARSE_MESSAGES.outside],
    [
      "a table position past the file",
      writePureRef1({ items: [{ kind: "image", id: 1 }], table: [{ id: 1, position: 2 ** 40 }] }),
      PARSE_MESSAGES.outside,
    ],
    [
      "a stored PNG without a size",
      writePureRef1({ records: [{ png: pngWithoutSize }], items: [{ kind: "image", id: 1 }] }),
      PARSE_MESSAGES.imageWithoutSize,
    ],
    ["more items than the file holds", writePureRef1({ items: [], itemCount: 3 }), PARSE_MESSAGES.endsEarly],
  ];

  it.each(cases)("%s", (_, bytes, message) => {
    expect(() => parsePureRef1(bytes)).toThrow(new PureRefParseError(message));
    try {
      parsePureRef1(bytes);
    } catch (error) {
      expect(error).toBeInstanceOf(PureRefParseError);
    }
  });

  it("fails with a parse error when the file is cut at any offset", () => {
    const whole = writePureRef1({ ...richBoard, items: richBoard.items.slice(0, 2) });
    const versionEnd = 4 + 8;
    for (let cut = 0; cut < whole.length; cut++) {
      let caught: unknown;
      try {
        parsePureRef1(whole.subarray(0, cut));
      } catch (error) {
        caught = error;
      }
      expect(caught, `cut at ${cut}`).toBeInstanceOf(PureRefParseError);
      const expected =
        cut < versionEnd ? [PARSE_MESSAGES.notPureRef] : [PARSE_MESSAGES.endsEarly, PARSE_MESSAGES.outside];
      expect(expected, `cut at ${cut}`).toContain((caught as Error).message);
    }
  });
});

describe("readVersionText", () => {
  it("answers the version and the position after it", () => {
    const { version, reader } = readVersionText(new ByteWriter().qstring("2.1").u8(7).finish());
    expect(version).toBe("2.1");
    expect(reader.offset).toBe(10);
  });
});
