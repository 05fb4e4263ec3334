// The reader of file formats "2." followed by digits: an SQLite database
// inside a short envelope. The database is rebuilt in memory, opened with
// sql.js (read-only in effect, always closed), and its items, pictures and
// notes become the same import model the version 1 reader answers.
import type { Database, SqlValue } from "sql.js";
import { yieldToEventLoop } from "@/app/utils/yieldToEventLoop";
import { PARSE_MESSAGES, PureRefParseError, UnsupportedPureRefVersionError } from "./errors";
import type { PureRefBoard, PureRefColor, PureRefEmbeddedImage, PureRefImageItem, PureRefImageMime, PureRefPoint, PureRefTextItem, PureRefTransform } from "./model";
import { followedBy } from "./mapping";
import { PureRefReader } from "./reader";
import { richTextBody, richTextToPlainText } from "./richText";
import { createPacer } from "./pacing";
import { loadSqlJs } from "./sqlite";
import { createLogger } from "@/app/platform/logger";

const log = createLogger({ module: "parsePureRef2" });

export const VERSION2_MESSAGES = {
  damaged: "This PureRef file is damaged: its board could not be read.",
  cannotLoad:
    "Plixta could not load the part it needs to read PureRef 2 boards, so nothing was imported. Check your connection and try again.",
} as const;

export const PUREREF_APPLICATION_ID = 940753918;

export const REQUIRED_COLUMNS: Record<string, string[]> = {
  items: ["id", "parent", "z", "transform", "opacity", "locked", "comment"],
  items_images: ["id", "image", "image_bounds", "image_transform", "flags"],
  images: ["id", "width", "height", "data"],
  items_notes: ["id", "text", "text_color", "background_color"],
  items_groups: ["id"],
  items_drawings: ["id"],
};

const TRANSFORM_TYPE = 80;
const USER_TYPE = 1024;
const PAINTER_PATH_NAME = "QPainterPath\0";
const MAX_OPEN_ITEMS = 32;
const MAX_STACK = 33;
const GRAYSCALE_FLAG = 2;

type Row = Record<string, SqlValue>;

class Damaged extends PureRefParseError {
  constructor() {
    super(VERSION2_MESSAGES.damaged);
  }
}

/** A selected column's value and its SQL type, from `typeof(c) AS c_type, CAST(c AS BLOB) AS c`. */
const serialised = (column: string) => `typeof(${column}) AS ${column}_type, CAST(${column} AS BLOB) AS ${column}`;

const STATEMENTS = {
  items: `SELECT id, parent, z, opacity, locked, comment, ${serialised("transform")} FROM items`,
  images: "SELECT id, width, height, data FROM images",
  pictureItems: `SELECT id, image, flags, ${serialised("image_bounds")}, ${serialised("image_transform")} FROM items_images`,
  notes: "SELECT id, text, text_color, background_color FROM items_notes",
  drawings: "SELECT COUNT(*) AS count FROM items_drawings",
};

/** Takes the database out of the envelope: its first H bytes sit at the end of the file. */
function databaseImage(bytes: Uint8Array, reader: PureRefReader): Uint8Array {
  reader.skip(4);
  const length = reader.u64();
  reader.qstring();
  reader.qstring();
  reader.byteArray();
  const envelope = reader.offset;
  if (!Number.isSafeInteger(length) || length <= envelope || envelope + length !== bytes.length) throw new Damaged();
  const image = new Uint8Array(length);
  image.set(bytes.subarray(length, length + envelope), 0);
  image.set(bytes.subarray(envelope, length), envelope);
  return image;
}

function rows(db: Database, sql: string): Row[] {
  const statement = db.prepare(sql);
  try {
    const out: Row[] = [];
    while (statement.step()) out.push(statement.getAsObject());
    return out;
  } finally {
    statement.free();
  }
}

/** The rows of a statement whose rows are large (the pictures), read in slices with the page's turns between them. */
async function pacedRows(db: Database, sql: string): Promise<Row[]> {
  const statement = db.prepare(sql);
  const pacer = createPacer();
  try {
    const out: Row[] = [];
    while (statement.step()) {
      out.push(statement.getAsObject());
      if (pacer.due()) await pacer.pause();
    }
    return out;
  } finally {
    statement.free();
  }
}

function number(value: SqlValue | undefined, fallback?: number): number {
  if ((value === null || value === undefined) && fallback !== undefined) return fallback;
  if (typeof value !== "number" || !Number.isFinite(value)) throw new Damaged();
  return value;
}

function checkSchema(db: Database, version: string): void {
  const tables = new Set(rows(db, "SELECT name FROM sqlite_master WHERE type = 'table'").map((r) => r.name));
  for (const [table, columns] of Object.entries(REQUIRED_COLUMNS)) {
    if (!tables.has(table)) throw new UnsupportedPureRefVersionError(version);
    const present = new Set(rows(db, `PRAGMA table_info(${table})`).map((r) => r.name));
    if (!columns.every((c) => present.has(c))) throw new UnsupportedPureRefVersionError(version);
  }
}

/** The bytes of a serialised value: a blob as it is, a text whose characters are its bytes. */
function serialisedBytes(row: Row, column: string): Uint8Array {
  const value = row[column];
  const type = row[`${column}_type`];
  if (!(value instanceof Uint8Array)) throw new Damaged();
  if (type === "blob") return value;
  if (type !== "text") throw new Damaged();
  let text: string;
  try {
    text = new TextDecoder("utf-8", { fatal: true }).decode(value);
  } catch {
    throw new Damaged();
  }
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code > 0xff) throw new Damaged();
    bytes[i] = code;
  }
  return bytes;
}

/** Reads one serialised value of the expected type; any damage in it is the file's damage. */
function readSerialised<T>(row: Row, column: string, type: number, read: (reader: PureRefReader) => T): T {
  const reader = new PureRefReader(serialisedBytes(row, column));
  try {
    if (reader.u32() !== type || reader.u8() !== 0) throw new Damaged();
    return read(reader);
  } catch (error) {
    if (error instanceof PureRefParseError) throw new Damaged();
    throw error;
  }
}

const readTransform = (row: Row, column: string): PureRefTransform => readSerialised(row, column, TRANSFORM_TYPE, (r) => r.transform());

const readPainterPath = (row: Row, column: string): PureRefPoint[] =>
  readSerialised(row, column, USER_TYPE, (r) => {
    const name = r.byteArray();
    if (name === null || String.fromCharCode(...name) !== PAINTER_PATH_NAME) throw new Damaged();
    return r.painterPath();
  });

interface Placement extends PureRefTransform {
  opacity: number;
  locked: boolean;
  stack: number[];
}

interface ItemRow {
  parent: number;
  z: number;
  opacity: number;
  locked: boolean;
  transform: PureRefTransform;
}

/** Places every item in the board: its transform composed with its parents', inherited opacity and lock, its stacking path. */
function placements(itemRows: Row[]): { placed: Map<number, Placement & { z: number }>; comments: number } {
  const items = new Map<number, ItemRow>();
  let comments = 0;
  for (const row of itemRows) {
    const id = number(row.id);
    items.set(id, {
      parent: number(row.parent, -1),
      z: number(row.z, 0),
      opacity: Math.min(1, Math.max(0, number(row.opacity, 1))),
      locked: number(row.locked, 0) !== 0,
      transform: readTransform(row, "transform"),
    });
    if (typeof row.comment === "string" && richTextToPlainText(row.comment).trim() !== "") comments += 1;
  }

  const placed = new Map<number, Placement & { z: number }>();
  const open = new Set<number>();
  const place = (id: number): Placement => {
    const done = placed.get(id);
    if (done) return done;
    const item = items.get(id);
    if (!item || open.has(id) || open.size > MAX_OPEN_ITEMS) throw new Damaged();
    open.add(id);
    let result: Placement & { z: number };
    if (item.parent === -1) {
      result = { ...item.transform, opacity: item.opacity, locked: item.locked, stack: [item.z], z: item.z };
    } else {
      const p = place(item.parent);
      result = {
        ...followedBy(item.transform, p),
        opacity: p.opacity * item.opacity,
        locked: p.locked || item.locked,
        stack: [...p.stack, item.z],
        z: item.z,
      };
      if (result.stack.length > MAX_STACK) throw new Damaged();
    }
    open.delete(id);
    placed.set(id, result);
    return result;
  };
  for (const id of items.keys()) place(id);
  return { placed, comments };
}

function startsWith(bytes: Uint8Array, prefix: readonly number[], at = 0): boolean {
  if (bytes.length < at + prefix.length) return false;
  for (let i = 0; i < prefix.length; i++) if (bytes[at + i] !== prefix[i]) return false;
  return true;
}
const ascii = (text: string) => Array.from(text, (c) => c.charCodeAt(0));

/** The picture's type by its first bytes; SVG documents and anything unknown cannot be stored. */
function pictureType(bytes: Uint8Array): PureRefImageMime | null {
  if (startsWith(bytes, [137, 80, 78, 71, 13, 10, 26, 10])) return "image/png";
  if (startsWith(bytes, [255, 216, 255])) return "image/jpeg";
  if (startsWith(bytes, ascii("GIF89a")) || startsWith(bytes, ascii("GIF87a"))) return "image/gif";
  if (startsWith(bytes, ascii("RIFF")) && startsWith(bytes, ascii("WEBP"), 8)) return "image/webp";
  if (startsWith(bytes, ascii("BM"))) return "image/bmp";
  return null;
}

function pictures(imageRows: Row[]): { embedded: PureRefEmbeddedImage[]; indexById: Map<number, number> } {
  const embedded: PureRefEmbeddedImage[] = [];
  const indexById = new Map<number, number>();
  for (const row of imageRows) {
    const data = row.data;
    if (!(data instanceof Uint8Array) || data.length === 0) continue;
    const width = number(row.width);
    const height = number(row.height);
    if (width <= 0 || height <= 0) throw new Damaged();
    // The row's blob is already a copy out of the database.
    embedded.push({ bytes: data, width, height, mimeType: pictureType(data) });
    indexById.set(number(row.id), embedded.length - 1);
  }
  return { embedded, indexById };
}

const HEX_COLOUR = /^#([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$/;
const CSS_COLOUR = /(?:^|[;"'\s])color:#([0-9A-Fa-f]{8}|[0-9A-Fa-f]{6})/;

/** "#RRGGBB" (opaque) or "#AARRGGBB", any case; anything else is no colour. */
export function hexColour(value: unknown): PureRefColor | null {
  if (typeof value !== "string") return null;
  const match = HEX_COLOUR.exec(value.trim());
  if (!match) return null;
  const digits = match[1]!;
  const pair = (i: number) => parseInt(digits.slice(i, i + 2), 16) / 255;
  if (digits.length === 6) return { r: pair(0), g: pair(2), b: pair(4), alpha: 1 };
  return { alpha: pair(0), r: pair(2), g: pair(4), b: pair(6) };
}

function noteColour(text: string, textColour: SqlValue | undefined): PureRefColor {
  const declared = CSS_COLOUR.exec(richTextBody(text));
  return (declared && hexColour(`#${declared[1]}`)) ?? hexColour(textColour) ?? { r: 0, g: 0, b: 0, alpha: 1 };
}

function placed(at: Map<number, Placement & { z: number }>, idValue: SqlValue | undefined) {
  const placement = at.get(number(idValue));
  if (!placement) throw new Damaged();
  const { matrix, x, y, z, stack, locked, opacity } = placement;
  return { id: number(idValue), matrix, x, y, z, stack, ...(locked ? { locked: true as const } : {}), ...(opacity < 1 ? { opacity } : {}) };
}

async function readBoard(db: Database, version: string): Promise<PureRefBoard> {
  db.run("PRAGMA query_only = ON");
  const [application] = rows(db, "PRAGMA application_id");
  if (application?.application_id !== PUREREF_APPLICATION_ID) throw new PureRefParseError(PARSE_MESSAGES.notPureRef);
  checkSchema(db, version);

  const { placed: at, comments } = placements(rows(db, STATEMENTS.items));
  const { embedded, indexById } = pictures(await pacedRows(db, STATEMENTS.images));

  const images: PureRefImageItem[] = rows(db, STATEMENTS.pictureItems).map((row) => {
    const pixmap = readTransform(row, "image_transform");
    const linked = indexById.get(number(row.image, -1));
    const item: PureRefImageItem = {
      kind: "image",
      ...placed(at, row.id),
      source: null,
      name: null,
      pixmapMatrix: pixmap.matrix,
      pixmapOffset: { x: pixmap.x, y: pixmap.y },
      cropPath: readPainterPath(row, "image_bounds"),
      embeddedImage: linked ?? null,
      children: [],
    };
    if ((number(row.flags, 0) & GRAYSCALE_FLAG) !== 0) item.grayscale = true;
    return item;
  });

  const texts: PureRefTextItem[] = rows(db, STATEMENTS.notes).map((row) => {
    const rich = typeof row.text === "string" ? row.text : "";
    return {
      kind: "text",
      ...placed(at, row.id),
      text: richTextToPlainText(rich),
      color: noteColour(rich, row.text_color),
      background: hexColour(row.background_color) ?? { r: 0, g: 0, b: 0, alpha: 0 },
      children: [],
    };
  });

  const [drawingRow] = rows(db, STATEMENTS.drawings);
  const drawings = drawingRow?.count === null || drawingRow?.count === undefined ? 0 : number(drawingRow.count);
  return { version, images, texts, embeddedImages: embedded, unsupported: { drawings, comments } };
}

/** A failure of SQLite itself (a plain error or a WebAssembly trap) means the database is damaged. */
function isDatabaseFailure(error: unknown): boolean {
  return error instanceof WebAssembly.RuntimeError || (error instanceof Error && error.constructor === Error);
}

export async function parsePureRef2(bytes: Uint8Array, reader: PureRefReader, version: string): Promise<PureRefBoard> {
  const image = databaseImage(bytes, reader);
  let sql;
  try {
    sql = await loadSqlJs();
  } catch (cause) {
    log.error("SQLite could not be loaded", cause);
    throw new PureRefParseError(VERSION2_MESSAGES.cannotLoad);
  }
  let db: Database | null = null;
  try {
    db = new sql.Database(image);
    await yieldToEventLoop();
    return await readBoard(db, version);
  } catch (error) {
    if (isDatabaseFailure(error)) throw new Damaged();
    throw error;
  } finally {
    db?.close();
  }
}
