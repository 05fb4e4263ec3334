import { afterEach, describe, expect, it, vi } from "vitest";
import { PARSE_MESSAGES, PureRefParseError, UnsupportedPureRefVersionError } from "./errors";
import { parsePureRef } from "./parse";
import { richTextToPlainText } from "./richText";
import { loadSqlJs } from "./sqlite";
import { VERSION2_MESSAGES } from "./version2";
import { pngLikeBytes } from "./testing/byteWriter";
import { envelopeFor, serialisedTransform, writePureRef2, writePureRef2Database, type FixtureBoard2, type FixtureItem2 } from "./testing/writePureRef2";

vi.mock("./sqlite", async (original) => {
  const actual = await original<typeof import("./sqlite")>();
  return { loadSqlJs: vi.fn(actual.loadSqlJs) };
});

afterEach(() => vi.restoreAllMocks());

const rotate90 = { m11: 0, m12: 1, m21: -1, m22: 0 };
const jpeg = Uint8Array.of(255, 216, 255, 224, 0, 16);
const svg = new TextEncoder().encode('  <SVG xmlns="http://www.w3.org/2000/svg"/>');
const qtRich = (body: string) =>
  `<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.0//EN"><html><head><style type="text/css">p, li { white-space: pre-wrap; }</style></head>` +
  `<body style=" font-family:'Sans';">\n${body}</body></html>`;

const richBoard: FixtureBoard2 = {
  items: [
    { id: 1, z: 2, transform: { matrix: rotate90, x: 100, y: 50 } },
    { id: 2, z: 1, transform: { x: -5, y: 7 } },
    { id: 10, z: 5, opacity: 0.5, locked: 1, transform: { x: 1000, y: 0 }, comment: "<p> </p>" },
    { id: 11, parent: 10, z: 3, opacity: 0.5, transform: { x: 10, y: 20 }, comment: "<p>look here</p>" },
    { id: 12, parent: 10, z: null, opacity: null, locked: null },
    { id: 13, z: 0 },
  ],
  pictures: [
    { id: 7, width: 40, height: 30, data: pngLikeBytes(40, 30, 1) },
    { id: 8, width: 6, height: 6, data: jpeg },
    { id: 9, width: 5, height: 5, data: new Uint8Array() },
    { id: 20, width: 4, height: 4, data: svg },
  ],
  pictureItems: [
    { id: 1, image: 7, flags: 2, bounds: [{ x: 0, y: 0 }, { x: 20, y: 0 }, { x: 20, y: 15 }], imageTransform: { x: -20, y: -15 } },
    { id: 2, image: 9 },
    { id: 13, image: 20 },
    { id: 12, image: 8, flags: 1 },
  ],
  notes: [
    { id: 11, text: qtRich('<p style="margin:0;"><span style=" color:#00ff00;">a &lt;b&gt; c</span></p>\n<p>two</p>'), textColor: "#80FF0000", backgroundColor: " #ffffff " },
  ],
  drawings: 3,
};

describe("parsePureRef2", () => {
  it("reads pictures, picture items, notes, placement through groups and what is left out", async () => {
    const board = await parsePureRef(await writePureRef2(richBoard));
    expect(board.version).toBe("2.1");
    expect(board.unsupported).toEqual({ drawings: 3, comments: 1 });
    // The empty picture row is passed over; the SVG cannot be stored.
    expect(board.embeddedImages.map(({ width, height, mimeType }) => ({ width, height, mimeType }))).toEqual([
      { width: 40, height: 30, mimeType: "image/png" },
      { width: 6, height: 6, mimeType: "image/jpeg" },
      { width: 4, height: 4, mimeType: null },
    ]);
    expect(board.embeddedImages[0]!.bytes).toEqual(pngLikeBytes(40, 30, 1));

    const [rotated, linked, svgItem, inGroup] = board.images;
    expect(rotated).toMatchObject({ id: 1, matrix: rotate90, x: 100, y: 50, z: 2, stack: [2], source: null, name: null, grayscale: true, embeddedImage: 0 });
    expect(rotated!.pixmapOffset).toEqual({ x: -20, y: -15 });
    expect(rotated!.cropPath).toEqual([{ x: 0, y: 0 }, { x: 20, y: 0 }, { x: 20, y: 15 }]);
    expect(linked).toMatchObject({ id: 2, embeddedImage: null, cropPath: [] });
    expect(svgItem!.embeddedImage).toBe(2);
    // Defaults for null columns; the group's lock and opacity reach the item.
    expect(inGroup).toMatchObject({ id: 12, z: 0, stack: [5, 0], locked: true, opacity: 0.5, x: 1000, y: 0, embeddedImage: 1 });
    expect(inGroup).not.toHaveProperty("grayscale");
    expect(rotated).not.toHaveProperty("locked");
    expect(rotated).not.toHaveProperty("opacity");

    const [note] = board.texts;
    expect(note).toMatchObject({ id: 11, x: 1010, y: 20, stack: [5, 3], locked: true, opacity: 0.25, text: "a <b> c\ntwo" });
    expect(note!.color).toEqual({ r: 0, g: 1, b: 0, alpha: 1 });
    expect(note!.background).toEqual({ r: 1, g: 1, b: 1, alpha: 1 });
  });

  it("composes a child's transform with its parent's and takes the text colour column when the body declares none", async () => {
    const board = await parsePureRef(
      await writePureRef2({
        items: [
          { id: 1, transform: { matrix: rotate90, x: 100, y: 0 } },
          { id: 2, parent: 1, transform: { matrix: { m11: 2, m12: 0, m21: 0, m22: 2 }, x: 10, y: 0 } },
        ],
        notes: [{ id: 2, text: "plain &amp; simple", textColor: "#80FF0000" }],
      }),
    );
    const [note] = board.texts;
    // (10, 0) by the parent's rotation is (0, 10), then moved by (100, 0).
    expect(note).toMatchObject({ matrix: { m11: 0, m12: 2, m21: -2, m22: 0 }, x: 100, y: 10, text: "plain &amp; simple" });
    expect(note!.color).toEqual({ r: 1, g: 0, b: 0, alpha: 128 / 255 });
    expect(note!.background).toEqual({ r: 0, g: 0, b: 0, alpha: 0 });
  });

  it("reads a chain of 33 nested items", async () => {
    const items: FixtureItem2[] = Array.from({ length: 33 }, (_, i) => ({ id: i + 1, parent: i === 0 ? -1 : i, z: i }));
    const board = await parsePureRef(await writePureRef2({ items, notes: [{ id: 33, text: "deep" }] }));
    expect(board.texts[0]!.stack).toHaveLength(33);
  });

  it("reads a serialised value stored as text whose characters are its bytes", async () => {
    const asText = String.fromCharCode(...serialisedTransform({ x: 3, y: 4 }));
    const board = await parsePureRef(await writePureRef2({ items: [{ id: 1, transform: { raw: asText } }], notes: [{ id: 1 }] }));
    expect(board.texts[0]).toMatchObject({ x: 3, y: 4 });
  });

  it("loads SQLite again after a failed load", async () => {
    const file = await writePureRef2({ items: [{ id: 1 }], notes: [{ id: 1, text: "x" }] });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    vi.mocked(loadSqlJs).mockRejectedValueOnce(new TypeError("Failed to fetch"));
    await expect(parsePureRef(file)).rejects.toThrow(new PureRefParseError(VERSION2_MESSAGES.cannotLoad));
    expect(console.error).toHaveBeenCalledWith(expect.stringMatching(/\[parsePureRef2\]$/), "SQLite could not be loaded", expect.any(TypeError));
    await expect(parsePureRef(file)).resolves.toMatchObject({ texts: [{ text: "x" }] });
  });
});

const chain = (length: number): FixtureItem2[] => Array.from({ length }, (_, i) => ({ id: i + 1, parent: i === 0 ? -1 : i }));
const withValue = (item: Partial<FixtureItem2>): FixtureBoard2 => ({ items: [{ id: 1, ...item }], notes: [{ id: 1 }] });
const damaged = VERSION2_MESSAGES.damaged;

describe("parsePureRef2 refuses damaged files", () => {
  const cases: [string, () => Promise<Uint8Array>, string, typeof PureRefParseError?][] = [
    ["an envelope length that does not add up", async () => envelopeFor(await writePureRef2Database({}), "2.1", { lengthDelta: 1 }), damaged],
    ["an envelope length past what a double holds", async () => envelopeFor(await writePureRef2Database({}), "2.1", { lengthDelta: 2 ** 60 }), damaged],
    ["bytes that are no database", async () => envelopeFor(new Uint8Array(4096).fill(7)), damaged],
    ["an application id of 0", () => writePureRef2({ applicationId: 0 }), PARSE_MESSAGES.notPureRef],
    ["no drawings table", () => writePureRef2({ omit: ["items_drawings"] }), "", UnsupportedPureRefVersionError],
    ["no opacity column", () => writePureRef2({ omit: ["items.opacity"] }), "", UnsupportedPureRefVersionError],
    ["an item that is its own parent", () => writePureRef2({ items: [{ id: 1, parent: 1 }] }), damaged],
    ["two items that are each other's parent", () => writePureRef2({ items: [{ id: 1, parent: 2 }, { id: 2, parent: 1 }] }), damaged],
    ["a parent that is not there", () => writePureRef2({ items: [{ id: 1, parent: 9 }] }), damaged],
    ["a chain of 34 nested items", () => writePureRef2({ items: chain(34) }), damaged],
    ["a picture of width 0", () => writePureRef2({ pictures: [{ id: 1, width: 0, height: 4, data: pngLikeBytes(4, 4) }] }), damaged],
    ["a picture without a height", () => writePureRef2({ pictures: [{ id: 1, width: 4, height: null, data: pngLikeBytes(4, 4) }] }), damaged],
    ["an item without an id", () => writePureRef2({ items: [{ id: null as unknown as number }] }), damaged],
    ["a z that is text", () => writePureRef2({ items: [{ id: 1, z: "up" as unknown as number }] }), damaged],
    ["a transform of the wrong type number", () => writePureRef2(withValue({ transform: { raw: serialisedTransform().map((b, i) => (i === 3 ? 81 : b)) } })), damaged],
    ["a transform flagged null", () => writePureRef2(withValue({ transform: { raw: serialisedTransform().map((b, i) => (i === 4 ? 1 : b)) } })), damaged],
    ["a transform cut short", () => writePureRef2(withValue({ transform: { raw: serialisedTransform().subarray(0, 40) } })), damaged],
    ["a transform that is a number", () => writePureRef2(withValue({ transform: { raw: 80 } })), damaged],
    ["a transform that is missing", () => writePureRef2(withValue({ transform: { raw: null } })), damaged],
    ["a transform text with a character above U+00FF", () => writePureRef2(withValue({ transform: { raw: "\u0100" } })), damaged],
    [
      "a crop that names another type",
      () => writePureRef2({ items: [{ id: 1 }], pictureItems: [{ id: 1, bounds: { raw: serialisedTransform() } }] }),
      damaged,
    ],
    ["a picture item with no item", () => writePureRef2({ pictureItems: [{ id: 5 }] }), damaged],
    ["a note with no item", () => writePureRef2({ notes: [{ id: 5 }] }), damaged],
  ];

  it.each(cases)("%s", async (_, make, message, errorClass = PureRefParseError) => {
    const bytes = await make();
    const failure = await parsePureRef(bytes).then(
      () => null,
      (error: unknown) => error,
    );
    expect(failure).toBeInstanceOf(errorClass);
    if (errorClass === UnsupportedPureRefVersionError) expect((failure as UnsupportedPureRefVersionError).version).toBe("2.1");
    else expect((failure as Error).message).toBe(message);
  });

  it("fails with a parse error when the file is cut at any offset", async () => {
    const whole = await writePureRef2(richBoard);
    const versionEnd = 4 + 6;
    for (let cut = 0; cut < whole.length; cut += cut < 200 ? 1 : 97) {
      const failure = await parsePureRef(whole.subarray(0, cut)).then(
        () => null,
        (error: unknown) => error,
      );
      expect(failure, `cut at ${cut}`).toBeInstanceOf(PureRefParseError);
      const expected = cut < versionEnd ? [PARSE_MESSAGES.notPureRef] : [PARSE_MESSAGES.endsEarly, damaged];
      expect(expected, `cut at ${cut}`).toContain((failure as Error).message);
    }
  });
});

describe("rich text of notes", () => {
  it.each([
    ["a plain text keeps its entities", "1 &lt; 2", "1 &lt; 2"],
    ["entities around a letter in a paragraph", "<p>&lt;b&gt;</p>", "<b>"],
    ["an empty paragraph is one empty line", qtRich('<p>a</p>\n<p style="-qt-paragraph-type: EMPTY; margin:0;"><br /></p>\n<p>b</p>'), "a\n\nb"],
    ["line breaks in the markup are dropped, br is kept", "<p>one\ntwo<br/>three</p>", "onetwo\nthree"],
    ["style, script and comments are left out", "<style>p{}</style><script>x</script><!-- c --><p>kept</p>", "kept"],
    ["an unclosed tag ends the walk as text", "<p>a</p><b", "a\n<b"],
    ["numeric entities, invalid ones left", "<p>&#65;&#x1F600;&#xD800;&#0;&NBSP;&unknown;</p>", "A\u{1F600}&#xD800;&#0;\u00a0&unknown;"],
    ["list items and headings end lines", "<h1>T</h1><ul><li>x</li><li>y</li></ul>", "T\nx\ny"],
  ])("%s", (_, input, expected) => {
    expect(richTextToPlainText(input)).toBe(expected);
  });

  it("walks a text of never-closed style tags in time proportional to its length", () => {
    const text = "<p>" + "<style>".repeat(50_000) + "end";
    expect(richTextToPlainText(text)).toBe("end");
  });
});
