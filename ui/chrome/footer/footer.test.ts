import { describe, expect, it } from "vitest";
import { isAtOrigin, isFitted, syncTexts, syncTooltipLines, zoomPercent, type SyncDisplayInputs } from "./footerModel";
import { createRealtimeHealth } from "@/app/store/realtimeHealth";

describe("the footer's view values", () => {
  it.each([
    [0.125, 13],
    [2.5, 250],
    [1, 100],
    [0.1, 10],
  ])("zoom %s shows %s per cent", (zoom, percent) => {
    expect(zoomPercent(zoom)).toBe(percent);
  });

  const fit = { zoom: 0.5, panX: 10, panY: -20 };
  it.each([
    ["an empty board at the origin", { zoom: 1, panX: 0, panY: 0 }, 0, null, true, true],
    ["an empty board moved away", { zoom: 1, panX: 5, panY: 0 }, 0, null, false, false],
    ["a board fitted within the tolerance", { zoom: 0.5004, panX: 10.0009, panY: -20 }, 3, fit, true, false],
    ["a board just outside the tolerance", { zoom: 0.5, panX: 10.0011, panY: -20 }, 3, fit, false, false],
    ["a board with nothing to fit", { zoom: 1, panX: 0, panY: 0 }, 3, null, false, true],
  ])("%s: fitted %s", (_label, viewport, count, fitViewport, fitted, origin) => {
    expect(isFitted(viewport, count, fitViewport)).toBe(fitted);
    expect(isAtOrigin(viewport)).toBe(origin);
  });
});

describe("the sync status button", () => {
  const base: SyncDisplayInputs = { status: "idle", pendingChanges: 0, conflictCount: 0, lastSyncAt: null, errorMessage: null, currentOperation: null, progressPercent: null };
  it.each([
    [{}, "idle", "Synced", "Synced - click to sync"],
    [{ conflictCount: 2, pendingChanges: 5 }, "conflict", "2 conflicts", "2 conflicts - click to resolve"],
    [{ pendingChanges: 1 }, "pending", "1 pending", "1 pending change - click to sync"],
    [{ status: "offline", pendingChanges: 3 }, "offline", "Offline", "Offline - sync unavailable"],
    [{ status: "syncing", progressPercent: 42 }, "syncing", "Syncing 42%", "Syncing 42%"],
    [{ status: "syncing", currentOperation: "Uploading images" }, "syncing", "Uploading images", "Syncing"],
    [{ status: "syncing" }, "syncing", "Syncing...", "Syncing"],
    [{ status: "error", conflictCount: 1 }, "error", "Sync error", "Sync error - click to retry"],
  ] as const)("%o shows %s", (change, display, text, label) => {
    expect(syncTexts({ ...base, ...change })).toEqual({ display, text, label });
  });

  it("lists the tooltip lines that apply, the hint last", () => {
    const relative = () => "5m ago";
    expect(syncTooltipLines({ ...base, lastSyncAt: 0, pendingChanges: 5, conflictCount: 1 }, relative)).toEqual([
      "Last synced: 5m ago",
      "5 pending changes",
      "1 conflict to resolve",
      "Click to resolve",
    ]);
    expect(syncTooltipLines({ ...base, status: "error", errorMessage: "Network down" }, relative)).toEqual(["Network down", "Click to sync"]);
  });
});

describe("the realtime health store", () => {
  it("counts a reconnect only after the first connection", () => {
    const health = createRealtimeHealth();
    health.recordStatus("connected");
    health.recordStatus("connected");
    health.recordStatus("disconnected");
    health.recordStatus("connected");
    expect(health.snapshot()).toMatchObject({ status: "connected", reconnects: 1 });
    health.reset();
    expect(health.snapshot()).toMatchObject({ status: "connected", reconnects: 0 });
    expect(health.store.getState().hasConnectedOnce).toBe(true);
  });

  it("counts events, keeps the 100 newest delays and gives their median", () => {
    let now = 1_000_000;
    const health = createRealtimeHealth(() => now);
    health.recordEvent({ table: "boards", type: "UPDATE", commitTimestamp: "not a date" });
    health.recordDropped("elements");
    for (let i = 0; i <= 100; i += 1) health.recordEvent({ table: "elements", commitTimestamp: new Date(now - i).toISOString() });
    const snapshot = health.snapshot();
    expect(snapshot.eventsReceived).toEqual({ boards: 1, elements: 101 });
    expect(snapshot.eventsDropped).toEqual({ boards: 0, elements: 1 });
    expect(snapshot.latencySampleCount).toBe(100);
    expect(snapshot.medianLatencyMs).toBe(50.5);
    health.recordEvent({ table: "boards", commitTimestamp: new Date(now + 5000).toISOString() });
    expect(health.store.getState().latencySamples.at(-1)).toBe(0);
  });
});
