// Recognising this client's own changes when they come back over realtime.
const recentLocalWrites = new Map<string, number>();

const DEFAULT_WINDOW_MS = 5000;

export function markRecentLocalWrite(id: string, now: number = Date.now()): void {
  recentLocalWrites.set(id, now);
}

/** True while the id was written here less than `windowMs` (1 … 10,000, default 5,000) ago. */
export function isRecentLocalWrite(id: string, windowMs: number = DEFAULT_WINDOW_MS, now: number = Date.now()): boolean {
  const window = Math.min(10_000, Math.max(1, Number.isFinite(windowMs) ? windowMs : DEFAULT_WINDOW_MS));
  const at = recentLocalWrites.get(id);
  if (at === undefined) return false;
  if (now - at >= window) {
    recentLocalWrites.delete(id);
    return false;
  }
  return true;
}

/** An UPDATE whose remote version is not newer than the local one is our own echo. */
export function isStaleBoardEcho(eventType: string, remoteVersion: unknown, localVersion: unknown): boolean {
  return (
    eventType === "UPDATE" &&
    typeof remoteVersion === "number" &&
    Number.isFinite(remoteVersion) &&
    typeof localVersion === "number" &&
    Number.isFinite(localVersion) &&
    remoteVersion <= localVersion
  );
}
