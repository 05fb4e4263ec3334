// Reads a PureRef file's bytes into the import model, choosing the reader by
// the file format text. The version 2 reader (and SQLite with it) loads with
// the first version 2 file.
import { UnsupportedPureRefVersionError } from "./errors";
import type { PureRefBoard } from "./model";
import { parsePureRef1 } from "./version1";
import { readVersionText } from "./versionText";

const VERSION_2 = /^2\.[0-9]+$/;

export async function parsePureRef(bytes: Uint8Array): Promise<PureRefBoard> {
  const { version, reader } = readVersionText(bytes);
  if (version === "1.10") return parsePureRef1(bytes);
  if (VERSION_2.test(version)) return (await import("./version2")).parsePureRef2(bytes, reader, version);
  throw new UnsupportedPureRefVersionError(version);
}
