import { beforeEach, describe, expect, it } from "vitest";
import { createGlobalSettingsStore, DEFAULT_GLOBAL_SETTINGS, GLOBAL_SETTINGS_KEY, readGlobalSettings } from "./globalSettings";

beforeEach(() => localStorage.clear());

describe("device settings", () => {
  it.each([
    ["nothing stored", undefined, {}],
    ["an array", [1, 2], {}],
    ["a grid size out of range", { gridSize: 500 }, { gridSize: 100 }],
    ["a grid size that is no number", { gridSize: "30" }, {}],
    ["an unknown preset and format", { initialImageSize: "huge", imageFormat: "avif" }, {}],
    ["a negative change time and an empty owner", { initialImageSizeUpdatedAt: -1, initialImageSizeOwnerId: "" }, {}],
    ["valid values", { showGrid: false, initialImageSize: "fit", imageFormat: "webp", homeBoardId: "b1" }, { showGrid: false, initialImageSize: "fit", imageFormat: "webp", homeBoardId: "b1" }],
  ])("reads %s by the field rules", (_label, stored, expected) => {
    expect(readGlobalSettings(stored)).toEqual({ ...DEFAULT_GLOBAL_SETTINGS, ...expected });
  });

  it("keeps the fields it does not own when it writes, and takes the grid over from the older record once", () => {
    localStorage.setItem(GLOBAL_SETTINGS_KEY, JSON.stringify({ wheelMode: "zoom", noteColorPalette: [1] }));
    localStorage.setItem("plixta-unified-settings", JSON.stringify({ gridSize: 5, showGrid: false }));
    const store = createGlobalSettingsStore();
    expect(store.getState()).toMatchObject({ gridSize: 10, showGrid: false });
    expect(localStorage.getItem("plixta-unified-settings")).toBeNull();
    store.getState().setHomeBoardId("b2");
    expect(JSON.parse(localStorage.getItem(GLOBAL_SETTINGS_KEY)!)).toMatchObject({ wheelMode: "zoom", noteColorPalette: [1], homeBoardId: "b2", gridSize: 10 });
    store.getState().clearHomeBoardId();
    expect(store.getState().homeBoardId).toBeNull();
  });

  it("refuses invalid input silently and records the time of a new initial size", () => {
    const store = createGlobalSettingsStore();
    store.getState().setImageFormat("gif" as "webp");
    store.getState().applySyncedInitialImageSize("large", 5, "");
    expect(localStorage.getItem(GLOBAL_SETTINGS_KEY)).toBeNull();
    store.getState().setInitialImageSize("small");
    expect(store.getState().initialImageSize).toBe("small");
    expect(store.getState().initialImageSizeUpdatedAt).toBeGreaterThan(0);
  });
});
