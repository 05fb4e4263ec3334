import { describe, expect, it } from "vitest";
import { BLOCKING_ERROR_CODES, SyncError, SyncErrorCode, getSyncErrorCategory, getSyncErrorMessage, isSyncError } from "./syncErrors";

describe("sync errors", () => {
  it.each([
    [new SyncError("NETWORK_OFFLINE", "x"), "You're offline. Changes will sync when connected."],
    [new SyncError("SYNC_CONFLICT", "x", { boardName: "Moods" }), 'Conflict detected on "Moods". Review in Sync settings.'],
    [new SyncError("SYNC_CONFLICT", "x"), "Conflict detected. Review in Sync settings."],
    [new SyncError("BOGUS" as SyncErrorCode, "x"), "An unexpected error occurred. Please try again."],
    [new Error("plain"), "An unexpected error occurred. Please try again."],
    ["text", "An unexpected error occurred. Please try again."],
  ])("message of %o", (error, message) => {
    expect(getSyncErrorMessage(error)).toBe(message);
  });

  it("knows categories, retryability and the blocking set", () => {
    expect(new SyncError("NETWORK_TIMEOUT", "t").isRetryable).toBe(true);
    expect(new SyncError("AUTH_EXPIRED", "t").isRetryable).toBe(false);
    expect(getSyncErrorCategory("PLATFORM_KEYRING_UNAVAILABLE")).toBe("auth");
    expect(getSyncErrorCategory("toString")).toBe("unknown");
    expect([...BLOCKING_ERROR_CODES].sort()).toEqual(["AUTH_EXPIRED", "AUTH_INVALID", "DATA_CORRUPTED", "SYNC_CONFLICT"]);
  });

  it("survives a JSON round trip", () => {
    const original = new SyncError("NOT_FOUND", "gone", { boardName: "B" }, new Error("cause"));
    const json = JSON.parse(JSON.stringify(original));
    expect(json).toEqual({ code: "NOT_FOUND", message: "gone", name: "SyncError", context: { boardName: "B" } });
    const back = SyncError.fromJSON(json);
    expect(isSyncError(back)).toBe(true);
    expect([back.code, back.message, back.context, back.category]).toEqual(["NOT_FOUND", "gone", { boardName: "B" }, "sync"]);
  });
});
