// Reads a PureRef file's bytes into the import model, choosing the reader by the file format text.
import { UnsupportedPureRefVersionError } from "./errors";
import type { PureRefBoard } from "./model";
import { parsePureRef1 } from "./version1";
import { readVersionText } from "./versionText";

export async function parsePureRef(bytes: Uint8Array): Promise<PureRefBoard> {
  const { version } = readVersionText(bytes);
  if (version === "1.10") return parsePureRef1(bytes);
  throw new UnsupportedPureRefVersionError(version);
}
