// The reader of file format "1.10": embedded PNG records, item records with
// their children, then the table that links picture items to the records.
import { PARSE_MESSAGES, PureRefParseError, unknownItemMessage } from "./errors";
import type { PureRefBoard, PureRefEmbeddedImage, PureRefImageItem, PureRefTextItem } from "./model";
import { PureRefReader } from "./reader";
import { readVersionText } from "./versionText";

const MAX_DEPTH = 32;
const HEADER_UNUSED = 208;
const PNG_SIGNATURE = [137, 80, 78, 71, 13, 10, 26, 10];
const IHDR = 0x49484452;
const IEND = 0x49454e44;
const IMAGE_TYPE = "GraphicsImageItem";
const TEXT_TYPE = "GraphicsTextItem";
const TYPE_NAME_PATTERN = /^[A-Za-z]{1,64}$/;

type ImageRecord = { start: number; embedded: number } | { start: number; duplicateOf: number };

export function parsePureRef1(bytes: Uint8Array): PureRefBoard {
  const { version, reader } = readVersionText(bytes);
  const topLevelCount = reader.u16();
  const recordCount = reader.u16();
  reader.skip(HEADER_UNUSED);

  const embeddedImages: PureRefEmbeddedImage[] = [];
  const records: ImageRecord[] = [];
  for (let i = 0; i < recordCount; i++) {
    const start = reader.offset;
    if (startsWithPngSignature(reader)) {
      embeddedImages.push(readPngRecord(reader, start));
      records.push({ start, embedded: embeddedImages.length - 1 });
    } else {
      records.push({ start, duplicateOf: reader.u32() });
    }
  }

  const images: PureRefImageItem[] = [];
  const texts: PureRefTextItem[] = [];
  for (let i = 0; i < topLevelCount; i++) {
    const item = readItem(reader, 0);
    if (item.kind === "image") images.push(item);
    else texts.push(item);
  }

  const linked = readImageTable(reader, images.length, records);
  for (const image of images) image.embeddedImage = resolveEmbedded(image.id, linked);
  return { version, images, texts, embeddedImages };
}

function startsWithPngSignature(reader: PureRefReader): boolean {
  if (reader.remaining < PNG_SIGNATURE.length) return false;
  return PNG_SIGNATURE.every((byte, i) => reader.bytes[reader.offset + i] === byte);
}

function readPngRecord(reader: PureRefReader, start: number): PureRefEmbeddedImage {
  reader.skip(PNG_SIGNATURE.length);
  let width = 0;
  let height = 0;
  for (;;) {
    const length = reader.u32();
    const type = reader.u32();
    if (type === IHDR && length >= 8) {
      const at = reader.offset;
      width = reader.u32();
      height = reader.u32();
      reader.offset = at;
    }
    reader.skip(length);
    reader.skip(4);
    if (type === IEND) break;
  }
  if (width === 0 || height === 0) throw new PureRefParseError(PARSE_MESSAGES.imageWithoutSize);
  return { bytes: reader.bytes.slice(start, reader.offset), width, height };
}

function readItem(reader: PureRefReader, depth: number, textOnly = false): PureRefImageItem | PureRefTextItem {
  if (depth > MAX_DEPTH) throw new PureRefParseError(PARSE_MESSAGES.tooDeep);
  const end = reader.u64();
  const typeName = reader.qstring();
  if (typeName !== IMAGE_TYPE && typeName !== TEXT_TYPE) {
    if (typeName !== null && TYPE_NAME_PATTERN.test(typeName)) throw new PureRefParseError(unknownItemMessage(typeName));
    throw new PureRefParseError(PARSE_MESSAGES.noType);
  }
  if (typeName === IMAGE_TYPE && textOnly) throw new PureRefParseError(PARSE_MESSAGES.nestedImage);
  const { item, childCount } = typeName === IMAGE_TYPE ? readImageBody(reader) : readTextBody(reader);
  if (reader.offset > end) throw new PureRefParseError(PARSE_MESSAGES.overrun);
  reader.seek(end);
  for (let i = 0; i < childCount; i++) item.children.push(readItem(reader, depth + 1, true) as PureRefTextItem);
  return item;
}

function readImageBody(reader: PureRefReader): { item: PureRefImageItem; childCount: number } {
  let source: string | null;
  let name: string | null = null;
  if (reader.peekU32() === 0) {
    reader.skip(4);
    source = reader.qstring();
  } else {
    source = reader.qstring();
    name = reader.qstring();
  }
  reader.skip(8);
  const { matrix, x, y } = reader.transform();
  const id = reader.u32();
  const z = reader.f64();
  const pixmap = reader.transform();
  const cropPath = reader.points(reader.u32());
  reader.skip(21);
  const childCount = reader.u32();
  const item: PureRefImageItem = {
    kind: "image",
    id,
    source,
    name,
    matrix,
    x,
    y,
    z,
    pixmapMatrix: pixmap.matrix,
    pixmapOffset: { x: pixmap.x, y: pixmap.y },
    cropPath,
    embeddedImage: null,
    children: [],
  };
  return { item, childCount };
}

function readTextBody(reader: PureRefReader): { item: PureRefTextItem; childCount: number } {
  const text = reader.qstring() ?? "";
  const { matrix, x, y } = reader.transform();
  const id = reader.u32();
  const z = reader.f64();
  const color = reader.color();
  const background = reader.color();
  const childCount = reader.u32();
  return { item: { kind: "text", id, text, matrix, x, y, z, color, background, children: [] }, childCount };
}

function readImageTable(reader: PureRefReader, entryCount: number, records: ImageRecord[]): Map<number, ImageRecord> {
  reader.qstring();
  const byStart = new Map(records.map((record) => [record.start, record]));
  const linked = new Map<number, ImageRecord>();
  for (let i = 0; i < entryCount; i++) {
    const id = reader.u32();
    const position = reader.u64();
    reader.skip(8);
    if (position > reader.length) throw new PureRefParseError(PARSE_MESSAGES.outside);
    const record = byStart.get(position);
    if (record) linked.set(id, record);
  }
  return linked;
}

/** Follows duplicate records to the stored picture; a chain that comes back to an id shows none. */
function resolveEmbedded(id: number, linked: Map<number, ImageRecord>): number | null {
  const seen = new Set([id]);
  let record = linked.get(id);
  while (record) {
    if ("embedded" in record) return record.embedded;
    if (seen.has(record.duplicateOf)) return null;
    seen.add(record.duplicateOf);
    record = linked.get(record.duplicateOf);
  }
  return null;
}
