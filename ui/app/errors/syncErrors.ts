// Sync error codes with their user messages. The sync status groups errors by
// category and treats the blocking ones as needing the user's action.
export const SyncErrorCode = {
  NETWORK_OFFLINE: "NETWORK_OFFLINE",
  NETWORK_TIMEOUT: "NETWORK_TIMEOUT",
  SERVER_UNAVAILABLE: "SERVER_UNAVAILABLE",
  AUTH_EXPIRED: "AUTH_EXPIRED",
  AUTH_INVALID: "AUTH_INVALID",
  PLATFORM_KEYRING_UNAVAILABLE: "PLATFORM_KEYRING_UNAVAILABLE",
  STORAGE_FILE_TOO_LARGE: "STORAGE_FILE_TOO_LARGE",
  NOT_FOUND: "NOT_FOUND",
  SYNC_CONFLICT: "SYNC_CONFLICT",
  SYNC_VERSION_MISMATCH: "SYNC_VERSION_MISMATCH",
  DATA_CORRUPTED: "DATA_CORRUPTED",
  DATA_VALIDATION_FAILED: "DATA_VALIDATION_FAILED",
  UNKNOWN: "UNKNOWN",
} as const;
export type SyncErrorCode = (typeof SyncErrorCode)[keyof typeof SyncErrorCode];

export type SyncErrorCategory = "network" | "auth" | "storage" | "sync" | "data" | "unknown";

interface CodeInfo {
  category: SyncErrorCategory;
  retryable: boolean;
  blocking: boolean;
  message: string;
}

const CODES: Record<SyncErrorCode, CodeInfo> = {
  NETWORK_OFFLINE: { category: "network", retryable: true, blocking: false, message: "You're offline. Changes will sync when connected." },
  NETWORK_TIMEOUT: { category: "network", retryable: true, blocking: false, message: "Connection timed out. Retrying..." },
  SERVER_UNAVAILABLE: { category: "network", retryable: true, blocking: false, message: "Server is temporarily unavailable. Please try again later." },
  AUTH_EXPIRED: { category: "auth", retryable: false, blocking: true, message: "Session expired. Please sign in again." },
  AUTH_INVALID: { category: "auth", retryable: false, blocking: true, message: "Authentication failed. Please sign in again." },
  PLATFORM_KEYRING_UNAVAILABLE: {
    category: "auth",
    retryable: false,
    blocking: false,
    message: "Secure storage is unavailable. On Linux, install gnome-keyring or KWallet to enable cloud sync.",
  },
  STORAGE_FILE_TOO_LARGE: { category: "storage", retryable: false, blocking: false, message: "File is too large to upload. Please reduce the file size." },
  NOT_FOUND: { category: "sync", retryable: false, blocking: false, message: "Item was deleted remotely. It will be re-synced on next sync." },
  SYNC_CONFLICT: { category: "sync", retryable: false, blocking: true, message: "Conflict detected. Review in Sync settings." },
  SYNC_VERSION_MISMATCH: { category: "sync", retryable: false, blocking: false, message: "Version mismatch detected. Please refresh and try again." },
  DATA_CORRUPTED: { category: "data", retryable: false, blocking: true, message: "Data appears to be corrupted. Please contact support." },
  DATA_VALIDATION_FAILED: { category: "data", retryable: false, blocking: false, message: "Data validation failed. Please check your input." },
  UNKNOWN: { category: "unknown", retryable: false, blocking: false, message: "An unexpected error occurred. Please try again." },
};

function infoOf(code: string): CodeInfo | undefined {
  return Object.prototype.hasOwnProperty.call(CODES, code) ? CODES[code as SyncErrorCode] : undefined;
}

export const BLOCKING_ERROR_CODES: readonly SyncErrorCode[] = (Object.keys(CODES) as SyncErrorCode[]).filter(
  (code) => CODES[code].blocking,
);

export interface SyncErrorJSON {
  code: SyncErrorCode;
  message: string;
  name: "SyncError";
  context?: Record<string, unknown>;
}

export class SyncError extends Error {
  readonly code: SyncErrorCode;
  readonly context?: Record<string, unknown>;

  constructor(code: SyncErrorCode, message: string, context?: Record<string, unknown>, cause?: unknown) {
    super(message, cause === undefined ? undefined : { cause });
    this.name = "SyncError";
    this.code = code;
    this.context = context;
  }

  get isRetryable(): boolean {
    return infoOf(this.code)?.retryable ?? false;
  }

  get category(): SyncErrorCategory {
    return getSyncErrorCategory(this.code);
  }

  toJSON(): SyncErrorJSON {
    return { code: this.code, message: this.message, name: "SyncError", context: this.context };
  }

  static fromJSON(json: Pick<SyncErrorJSON, "code" | "message" | "context">): SyncError {
    return new SyncError(json.code, json.message, json.context);
  }
}

export function isSyncError(value: unknown): value is SyncError {
  return value instanceof SyncError;
}

export function getSyncErrorCategory(code: string): SyncErrorCategory {
  return infoOf(code)?.category ?? "unknown";
}

export function getSyncErrorMessage(error: unknown): string {
  if (!isSyncError(error)) return CODES.UNKNOWN.message;
  const boardName = error.context?.boardName;
  if (error.code === SyncErrorCode.SYNC_CONFLICT && typeof boardName === "string") {
    return `Conflict detected on "${boardName}". Review in Sync settings.`;
  }
  return (infoOf(error.code) ?? CODES.UNKNOWN).message;
}
