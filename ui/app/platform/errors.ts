// Reading thrown values. Every failed core command rejects with a `CoreError`
// whose message is the core's text unchanged; machine-readable failures begin
// with a code and a colon (for example "REAUTH_REQUIRED: …"), read once into
// the error's `code`. The UI recognises only the codes below, by prefix, and
// callers match `code`, never the text.

export const DEFAULT_ERROR_MESSAGE = "An unknown error occurred";

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null;
}

export function getErrorMessage(error: unknown, fallback: string = DEFAULT_ERROR_MESSAGE): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  if (isObject(error)) {
    if (typeof error.name === "string" && typeof error.message === "string") return error.message;
    if (typeof error.error === "string") return error.error;
  }
  return fallback;
}

export function errorMessageOr(error: unknown, fallback: string): string {
  return error instanceof Error && error.message !== "" ? error.message : fallback;
}

export function getErrorCode(error: unknown): string | undefined {
  return isObject(error) && typeof error.code === "string" ? error.code : undefined;
}

export interface ErrorMapperRow {
  code?: string;
  copy?: string;
  serverMessage?: string;
}

export function createErrorMapper(rows: readonly ErrorMapperRow[], fallback: string): (error: unknown) => string {
  return (error) => {
    const code = getErrorCode(error);
    let row = code !== undefined ? rows.find((r) => r.code === code) : undefined;
    if (!row) {
      const message = getErrorMessage(error, "");
      row = rows.find((r) => r.serverMessage !== undefined && r.serverMessage === message);
    }
    return row?.copy ?? fallback;
  };
}

/** The core's error codes the UI acts on. */
export const CoreErrorCode = {
  OAUTH_CANCELLED: "OAUTH_CANCELLED",
  OAUTH_TIMEOUT: "OAUTH_TIMEOUT",
  OAUTH_PROVIDER_ERROR: "OAUTH_PROVIDER_ERROR",
  OAUTH_ACCOUNT_MISMATCH: "OAUTH_ACCOUNT_MISMATCH",
  REAUTH_REQUIRED: "REAUTH_REQUIRED",
  PLATFORM_KEYRING_UNAVAILABLE: "PLATFORM_KEYRING_UNAVAILABLE",
} as const;
export type CoreErrorCode = (typeof CoreErrorCode)[keyof typeof CoreErrorCode];

const CORE_ERROR_CODES = Object.values(CoreErrorCode);

/** A failed core command: the core's text unchanged, and the code it starts with when it is one of ours. */
export class CoreError extends Error {
  readonly code: CoreErrorCode | undefined;

  constructor(message: string, options?: { cause?: unknown }) {
    super(message, options);
    this.name = "CoreError";
    this.code = matchCoreErrorCode(message);
  }
}

/** The code an error text starts with ("CODE:" or the text is the code alone), else undefined. */
export function matchCoreErrorCode(error: unknown): CoreErrorCode | undefined {
  const text = getErrorMessage(error, "");
  return CORE_ERROR_CODES.find((code) => text === code || text.startsWith(`${code}:`));
}

/** The text after the code and colon, trimmed; the whole text when it carries no known code. */
export function stripCoreErrorCode(error: unknown): string {
  const text = getErrorMessage(error, "");
  const code = matchCoreErrorCode(text);
  return code ? text.slice(code.length + 1).trim() : text;
}
