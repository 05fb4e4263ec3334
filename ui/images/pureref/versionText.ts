// The file format text every PureRef file starts with; it decides which reader runs.
import { PARSE_MESSAGES, PureRefParseError } from "./errors";
import { PureRefReader } from "./reader";

const VERSION_PATTERN = /^[0-9.]{1,16}$/;

/** Reads the version text at position 0 and answers it with the reader positioned just after it. */
export function readVersionText(bytes: Uint8Array): { version: string; reader: PureRefReader } {
  const reader = new PureRefReader(bytes);
  let version: string | null = null;
  try {
    version = reader.qstring();
  } catch {
    version = null;
  }
  if (version === null || !VERSION_PATTERN.test(version)) throw new PureRefParseError(PARSE_MESSAGES.notPureRef);
  return { version, reader };
}
