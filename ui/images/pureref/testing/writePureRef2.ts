// Writes version 2 PureRef files for the tests: an SQLite database built with
// sql.js from a plain description, inside the envelope the reader expects.
import initSqlJs, { type SqlValue } from "sql.js";
import { REQUIRED_COLUMNS } from "../version2";
import { ByteWriter } from "./byteWriter";
import type { FixtureMatrix } from "./writePureRef1";

export interface FixtureTransform {
  matrix?: FixtureMatrix;
  x?: number;
  y?: number;
}

/** A column value as given: SQL values pass as they are, a transform or a path is serialised. */
export type FixtureValue<T> = T | { raw: SqlValue };

export interface FixtureItem2 {
  id: number;
  parent?: number | null;
  z?: number | null;
  transform?: FixtureValue<FixtureTransform>;
  opacity?: number | null;
  locked?: number | null;
  comment?: string | null;
}

export interface FixturePicture2 {
  id: number;
  width: SqlValue;
  height: SqlValue;
  data: SqlValue;
}

export interface FixturePictureItem2 {
  id: number;
  image?: number | null;
  flags?: number | null;
  bounds?: FixtureValue<{ x: number; y: number }[]>;
  imageTransform?: FixtureValue<FixtureTransform>;
}

export interface FixtureNote2 {
  id: number;
  text?: SqlValue;
  textColor?: SqlValue;
  backgroundColor?: SqlValue;
}

export interface FixtureBoard2 {
  version?: string;
  applicationId?: number;
  items?: FixtureItem2[];
  pictures?: FixturePicture2[];
  pictureItems?: FixturePictureItem2[];
  notes?: FixtureNote2[];
  drawings?: number;
  /** Tables left out of the database, or columns left out of a table ("table.column"). */
  omit?: string[];
}

const IDENTITY: FixtureMatrix = { m11: 1, m12: 0, m21: 0, m22: 1 };

export function serialisedTransform(t: FixtureTransform = {}): Uint8Array {
  const m = t.matrix ?? IDENTITY;
  const w = new ByteWriter().u32(80).u8(0);
  w.f64(m.m11).f64(m.m12).f64(0).f64(m.m21).f64(m.m22).f64(0).f64(t.x ?? 0).f64(t.y ?? 0).f64(1);
  return w.finish();
}

export function serialisedPath(points: { x: number; y: number }[]): Uint8Array {
  const name = "QPainterPath\0";
  const w = new ByteWriter().u32(1024).u8(0).u32(name.length);
  for (const c of name) w.u8(c.charCodeAt(0));
  w.u32(points.length);
  for (const p of points) w.u32(0).f64(p.x).f64(p.y);
  return w.zeros(8).finish();
}

function value<T>(given: FixtureValue<T> | undefined, fallback: T, serialise: (v: T) => Uint8Array): SqlValue {
  if (given !== null && typeof given === "object" && "raw" in given) return given.raw;
  return serialise(given ?? fallback);
}

let sqlJs: ReturnType<typeof initSqlJs> | null = null;

/** The database file alone, as a version 2 board holds it. */
export async function writePureRef2Database(board: FixtureBoard2): Promise<Uint8Array> {
  const SQL = await (sqlJs ??= initSqlJs());
  const db = new SQL.Database();
  try {
    const omit = new Set(board.omit ?? []);
    for (const [table, columns] of Object.entries(REQUIRED_COLUMNS)) {
      if (omit.has(table)) continue;
      const kept = columns.filter((c) => !omit.has(`${table}.${c}`));
      db.run(`CREATE TABLE ${table} (${kept.join(", ")})`);
    }
    db.run(`PRAGMA application_id = ${board.applicationId ?? 940753918}`);
    const insert = (table: string, row: Record<string, SqlValue>) => {
      const columns = Object.keys(row).filter((c) => !omit.has(`${table}.${c}`));
      db.run(`INSERT INTO ${table} (${columns.join(", ")}) VALUES (${columns.map(() => "?").join(", ")})`, columns.map((c) => row[c]!));
    };
    for (const item of board.items ?? []) {
      insert("items", {
        id: item.id,
        parent: item.parent === undefined ? -1 : item.parent,
        z: item.z ?? 0,
        transform: value(item.transform, {}, serialisedTransform),
        opacity: item.opacity === undefined ? 1 : item.opacity,
        locked: item.locked ?? 0,
        comment: item.comment ?? null,
      });
    }
    for (const p of board.pictures ?? []) insert("images", { id: p.id, width: p.width, height: p.height, data: p.data });
    for (const p of board.pictureItems ?? []) {
      insert("items_images", {
        id: p.id,
        image: p.image === undefined ? -1 : p.image,
        flags: p.flags ?? 0,
        image_bounds: value(p.bounds, [], serialisedPath),
        image_transform: value(p.imageTransform, {}, serialisedTransform),
      });
    }
    for (const n of board.notes ?? []) {
      insert("items_notes", { id: n.id, text: n.text ?? "", text_color: n.textColor ?? null, background_color: n.backgroundColor ?? null });
    }
    if (!omit.has("items_drawings")) for (let i = 0; i < (board.drawings ?? 0); i++) db.run("INSERT INTO items_drawings (id) VALUES (?)", [1000 + i]);
    return db.export();
  } finally {
    db.close();
  }
}

/**
 * A whole version 2 file: the version text, the envelope (4 unused bytes, the
 * database length D, two texts and a byte array), then the database's bytes
 * from H on, then its first H bytes at the end (H the envelope's length).
 */
export function envelopeFor(database: Uint8Array, version = "2.1", options: { lengthDelta?: number } = {}): Uint8Array {
  const w = new ByteWriter().qstring(version).u32(0).u64(database.length + (options.lengthDelta ?? 0)).qstring("").qstring("").u32(0);
  const header = w.finish();
  const h = header.length;
  const file = new Uint8Array(database.length + h);
  file.set(header, 0);
  file.set(database.subarray(h), h);
  file.set(database.subarray(0, h), database.length);
  return file;
}

export async function writePureRef2(board: FixtureBoard2): Promise<Uint8Array> {
  return envelopeFor(await writePureRef2Database(board), board.version ?? "2.1");
}
