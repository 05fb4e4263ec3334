// Writes "1.10" PureRef files from a plain description, for the reader's tests.
import { ByteWriter } from "./byteWriter";

export interface FixtureMatrix {
  m11: number;
  m12: number;
  m21: number;
  m22: number;
}

export interface FixtureColor {
  spec?: number;
  alpha?: number;
  c: [number, number, number];
}

export interface FixtureText {
  kind: "text";
  id: number;
  text: string | null;
  matrix?: FixtureMatrix;
  x?: number;
  y?: number;
  z?: number;
  color?: FixtureColor;
  background?: FixtureColor;
  children?: FixtureItem[];
  /** Extra bytes after the body, still inside the record. */
  padding?: number;
  /** Overrides the record's end position relative to where it really ends. */
  endDelta?: number;
}

export interface FixtureImage {
  kind: "image";
  id: number;
  source?: string | null;
  name?: string | null;
  matrix?: FixtureMatrix;
  x?: number;
  y?: number;
  z?: number;
  pixmapMatrix?: FixtureMatrix;
  pixmapOffset?: { x: number; y: number };
  crop?: { x: number; y: number }[];
  children?: FixtureItem[];
  padding?: number;
  endDelta?: number;
}

export interface FixtureOther {
  kind: "other";
  typeName: string | null;
}

export type FixtureItem = FixtureText | FixtureImage | FixtureOther;

export type FixtureRecord = { png: Uint8Array } | { duplicateOf: number };

export interface FixtureBoard1 {
  version?: string;
  records?: FixtureRecord[];
  items: FixtureItem[];
  /** Table entries: item id and the index of the record it names (or a raw position). */
  table?: { id: number; record?: number; position?: number }[];
  /** Overrides the top-level item count written in the header. */
  itemCount?: number;
}

const IDENTITY: FixtureMatrix = { m11: 1, m12: 0, m21: 0, m22: 1 };

function writeTransform(w: ByteWriter, m: FixtureMatrix = IDENTITY, x = 0, y = 0): void {
  w.f64(m.m11).f64(m.m12).f64(0).f64(m.m21).f64(m.m22).f64(0).f64(x).f64(y).f64(1);
}

function writeColor(w: ByteWriter, color: FixtureColor = { c: [0, 0, 0] }): void {
  w.u8(color.spec ?? 1)
    .u16(color.alpha ?? 65535)
    .u16(color.c[0])
    .u16(color.c[1])
    .u16(color.c[2])
    .zeros(2);
}

function writeItem(w: ByteWriter, item: FixtureItem): void {
  const endAt = w.length;
  w.u64(0);
  if (item.kind === "other") {
    w.qstring(item.typeName);
    w.patchU64(endAt, w.length);
    return;
  }
  if (item.kind === "image") {
    w.qstring("GraphicsImageItem");
    if (item.name === undefined || item.name === null) w.u32(0).qstring(item.source ?? "");
    else w.qstring(item.source ?? "").qstring(item.name);
    w.zeros(8);
    writeTransform(w, item.matrix, item.x, item.y);
    w.u32(item.id).f64(item.z ?? 0);
    writeTransform(w, item.pixmapMatrix, item.pixmapOffset?.x, item.pixmapOffset?.y);
    const crop = item.crop ?? [];
    w.u32(crop.length);
    for (const p of crop) w.zeros(4).f64(p.x).f64(p.y);
    w.zeros(21);
  } else {
    w.qstring("GraphicsTextItem").qstring(item.text);
    writeTransform(w, item.matrix, item.x, item.y);
    w.u32(item.id).f64(item.z ?? 0);
    writeColor(w, item.color);
    writeColor(w, item.background);
  }
  const children = item.children ?? [];
  w.u32(children.length);
  w.zeros(item.padding ?? 0);
  w.patchU64(endAt, w.length + (item.endDelta ?? 0));
  for (const child of children) writeItem(w, child);
}

export function writePureRef1(board: FixtureBoard1): Uint8Array {
  const records = board.records ?? [];
  const w = new ByteWriter().qstring(board.version ?? "1.10");
  w.u16(board.itemCount ?? board.items.length).u16(records.length).zeros(208);
  const starts: number[] = [];
  for (const record of records) {
    starts.push(w.length);
    if ("png" in record) w.bytes(record.png);
    else w.u32(record.duplicateOf);
  }
  for (const item of board.items) writeItem(w, item);
  w.qstring("table");
  // By default the n-th top-level picture item shows the n-th record.
  const table: { id: number; record?: number; position?: number }[] =
    board.table ??
    board.items.filter((item) => item.kind === "image").map((item, n) => ({ id: item.id, record: n }));
  for (const entry of table) w.u32(entry.id).u64(entry.position ?? starts[entry.record ?? 0]!).zeros(8);
  return w.finish();
}
