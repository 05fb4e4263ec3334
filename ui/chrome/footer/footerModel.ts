// What the footer shows, computed from its inputs: the zoom percent and the
// disabled states of the view buttons, and the sync status button's display.
import type { Viewport } from "@/elements/document";

const FIT_TOLERANCE = 0.001;

export const zoomPercent = (zoom: number): number => Math.round(zoom * 100);

export const isAtOrigin = (v: Viewport): boolean => v.zoom === 1 && v.panX === 0 && v.panY === 0;

export function isFitted(viewport: Viewport, elementCount: number, fit: Viewport | null): boolean {
  if (elementCount === 0) return isAtOrigin(viewport);
  if (!fit) return false;
  return Math.abs(viewport.zoom - fit.zoom) < FIT_TOLERANCE && Math.abs(viewport.panX - fit.panX) < FIT_TOLERANCE && Math.abs(viewport.panY - fit.panY) < FIT_TOLERANCE;
}

export type SyncStatus = "idle" | "syncing" | "offline" | "error";
export type SyncDisplayStatus = SyncStatus | "pending" | "conflict";

export interface SyncDisplayInputs {
  status: SyncStatus;
  pendingChanges: number;
  conflictCount: number;
  lastSyncAt: Date | number | string | null;
  errorMessage: string | null;
  currentOperation: string | null;
  progressPercent: number | null;
}

export function syncDisplayStatus({ status, conflictCount, pendingChanges }: SyncDisplayInputs): SyncDisplayStatus {
  if (status === "idle" && conflictCount > 0) return "conflict";
  if (status === "idle" && pendingChanges > 0) return "pending";
  return status;
}

const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? "" : "s"}`;

export function syncTexts(inputs: SyncDisplayInputs): { display: SyncDisplayStatus; text: string; label: string } {
  const display = syncDisplayStatus(inputs);
  const { pendingChanges: n, conflictCount: c, progressPercent: p, currentOperation } = inputs;
  switch (display) {
    case "pending":
      return { display, text: `${n} pending`, label: `${plural(n, "pending change")} - click to sync` };
    case "conflict":
      return { display, text: plural(c, "conflict"), label: `${plural(c, "conflict")} - click to resolve` };
    case "idle":
      return { display, text: "Synced", label: "Synced - click to sync" };
    case "syncing": {
      const percent = p === null ? null : Math.round(p);
      return {
        display,
        text: currentOperation || (percent === null ? "Syncing..." : `Syncing ${percent}%`),
        label: percent === null ? "Syncing" : `Syncing ${percent}%`,
      };
    }
    case "offline":
      return { display, text: "Offline", label: "Offline - sync unavailable" };
    case "error":
      return { display, text: "Sync error", label: "Sync error - click to retry" };
  }
}

/** The tooltip lines above the sync button; the last one is the hint. */
export function syncTooltipLines(inputs: SyncDisplayInputs, relative: (moment: Date | number | string) => string): string[] {
  const display = syncDisplayStatus(inputs);
  const lines: string[] = [];
  if (inputs.lastSyncAt !== null) lines.push(`Last synced: ${relative(inputs.lastSyncAt)}`);
  if (inputs.pendingChanges > 0) lines.push(plural(inputs.pendingChanges, "pending change"));
  if (display === "conflict") lines.push(`${plural(inputs.conflictCount, "conflict")} to resolve`);
  if (display === "syncing" && inputs.currentOperation) lines.push(inputs.currentOperation);
  if (display === "error" && inputs.errorMessage) lines.push(inputs.errorMessage);
  lines.push(display === "conflict" ? "Click to resolve" : "Click to sync");
  return lines;
}
