import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_NOTE_SLOT_PALETTE, DEFAULT_TODO_SLOT_PALETTE } from "@/elements/colors/families";
import { createGlobalSettingsStore, DEFAULT_GLOBAL_SETTINGS, GLOBAL_SETTINGS_KEY, readGlobalSettings, repairPalette } from "./globalSettings";

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

const stored = () => JSON.parse(localStorage.getItem(GLOBAL_SETTINGS_KEY)!) as Record<string, unknown>;

describe("device settings", () => {
  it.each([
    ["nothing stored", undefined, {}],
    ["an array", [1, 2], {}],
    ["a grid size out of range", { gridSize: 500 }, { gridSize: 100 }],
    ["a grid size below the range", { gridSize: 5 }, { gridSize: 10 }],
    ["a grid size that is no number", { gridSize: "30" }, {}],
    ["an unknown preset, format and wheel mode", { initialImageSize: "huge", imageFormat: "avif", wheelMode: "scroll" }, {}],
    ["a negative change time and an empty owner", { initialImageSizeUpdatedAt: -1, initialImageSizeOwnerId: "" }, {}],
    ["an external-images flag that is no boolean", { allowExternalImages: "yes" }, {}],
    ["default colours of the older palettes", { defaultNoteColor: "#FDF6D3", defaultTodoColor: "#FFFFFF" }, { defaultNoteColor: "#F2DD9D", defaultTodoColor: "#F7F3EC" }],
    ["default colours outside the older palettes", { defaultNoteColor: "rgb(1, 2, 3)", defaultTodoColor: "#123456" }, { defaultNoteColor: "rgb(1, 2, 3)", defaultTodoColor: "#123456" }],
    ["colours that are no colours", { defaultNoteColor: "banana", defaultTodoColor: 7 }, {}],
    ["one usable canvas side", { canvasBackground: { light: "nope", dark: "#000000" } }, { canvasBackground: { light: "#FAFAF9", dark: "#000000" } }],
    [
      "valid values",
      { showGrid: false, initialImageSize: "fit", imageFormat: "webp", homeBoardId: "b1", wheelMode: "zoom", allowExternalImages: true },
      { showGrid: false, initialImageSize: "fit", imageFormat: "webp", homeBoardId: "b1", wheelMode: "zoom", allowExternalImages: true },
    ],
  ])("reads %s by the field rules", (_label, record, expected) => {
    expect(readGlobalSettings(record)).toEqual({ ...DEFAULT_GLOBAL_SETTINGS, ...expected });
  });

  describe("palette repair", () => {
    const slot = (light: string, dark = "#111111") => ({ light: { background: light, text: "#000" }, dark: { background: dark, text: "#fff" } });
    const tenSlots = Array.from({ length: 10 }, (_, i) => slot(`#0000${String(i).padStart(2, "0")}`));

    it("keeps the first 8 of 10 slots and replaces a palette of another size", () => {
      expect(repairPalette(tenSlots, DEFAULT_NOTE_SLOT_PALETTE).map((s) => s.light.background)).toEqual(tenSlots.slice(0, 8).map((s) => s.light.background));
      expect(repairPalette(tenSlots.slice(0, 7), DEFAULT_NOTE_SLOT_PALETTE)).toEqual(DEFAULT_NOTE_SLOT_PALETTE);
      expect(repairPalette("nope", DEFAULT_TODO_SLOT_PALETTE)).toEqual(DEFAULT_TODO_SLOT_PALETTE);
    });

    it("keeps the default's extra tones only for a side still on the default background, and replaces a broken slot", () => {
      const palette = tenSlots.slice(0, 8);
      palette[0] = slot(DEFAULT_NOTE_SLOT_PALETTE[0]!.light.background.toLowerCase());
      palette[1] = { light: { background: "#abcdef" }, dark: slot("#000").dark } as never;
      const repaired = repairPalette(palette, DEFAULT_NOTE_SLOT_PALETTE);
      expect(repaired[0]!.light).toEqual({ ...DEFAULT_NOTE_SLOT_PALETTE[0]!.light, background: "#f2dd9d", text: "#000" });
      expect(repaired[0]!.dark).toEqual({ background: "#111111", text: "#fff" });
      expect(repaired[1]).toEqual(DEFAULT_NOTE_SLOT_PALETTE[1]);
      expect(repaired[2]!.light).toEqual({ background: "#000002", text: "#000" });
    });
  });

  it("carries the grid over from the older record once and then writes the repaired record", () => {
    localStorage.setItem(GLOBAL_SETTINGS_KEY, JSON.stringify({ wheelMode: "zoom", noteColorPalette: [1] }));
    localStorage.setItem("plixta-unified-settings", JSON.stringify({ gridSize: 5, showGrid: false }));
    const store = createGlobalSettingsStore();
    expect(store.getState()).toMatchObject({ gridSize: 10, showGrid: false, wheelMode: "zoom" });
    expect(localStorage.getItem("plixta-unified-settings")).toBeNull();
    expect(stored()).toMatchObject({ wheelMode: "zoom", gridSize: 10, noteColorPalette: DEFAULT_NOTE_SLOT_PALETTE });
    store.getState().setHomeBoardId("b2");
    expect(stored()).toMatchObject({ wheelMode: "zoom", homeBoardId: "b2", gridSize: 10 });
    store.getState().clearHomeBoardId();
    expect(store.getState().homeBoardId).toBeNull();
  });

  it("takes the older record's grid at the first start and writes nothing when there is nothing to carry", () => {
    localStorage.setItem("plixta-unified-settings", JSON.stringify({ gridSize: 30 }));
    expect(createGlobalSettingsStore().getState().gridSize).toBe(30);
    expect(stored()).toEqual({ ...DEFAULT_GLOBAL_SETTINGS, gridSize: 30 });
    expect(localStorage.getItem("plixta-unified-settings")).toBeNull();

    localStorage.clear();
    localStorage.setItem(GLOBAL_SETTINGS_KEY, JSON.stringify({ gridSize: 999 }));
    createGlobalSettingsStore();
    expect(stored()).toEqual({ gridSize: 999 });
  });

  it("keeps the older key when the carried record cannot be written, and keeps changes in memory when storage fails", () => {
    localStorage.setItem("plixta-unified-settings", JSON.stringify({ showGrid: false }));
    const write = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    const store = createGlobalSettingsStore();
    expect(localStorage.getItem("plixta-unified-settings")).not.toBeNull();
    store.getState().setWheelMode("zoom");
    expect(store.getState().wheelMode).toBe("zoom");
    write.mockRestore();
    store.getState().setShowGrid(true);
    expect(stored()).toMatchObject({ wheelMode: "zoom", showGrid: true });
  });

  it("refuses invalid input silently and records the time of a new initial size", () => {
    const store = createGlobalSettingsStore();
    store.getState().setImageFormat("gif" as "webp");
    store.getState().applySyncedInitialImageSize("large", 5, "");
    store.getState().setWheelMode("scroll" as "pan");
    store.getState().setDefaultNoteColor("banana");
    store.getState().setCanvasBackground("light", "");
    store.getState().setNoteColorSlot(8, "light", { background: "#000", text: "#fff" });
    store.getState().setTodoColorSlot(0, "dark", { background: "#000" } as never);
    store.getState().setGridSize(Number.NaN);
    expect(localStorage.getItem(GLOBAL_SETTINGS_KEY)).toBeNull();
    store.getState().setGridSize(7);
    expect(store.getState().gridSize).toBe(10);
    store.getState().setInitialImageSize("small");
    expect(store.getState().initialImageSize).toBe("small");
    expect(store.getState().initialImageSizeUpdatedAt).toBeGreaterThan(0);
  });

  it("replaces one side of one slot by the given colours alone, and resets to fresh defaults that are newer than any choice", () => {
    const store = createGlobalSettingsStore();
    store.getState().setNoteColorSlot(2, "dark", { background: "#101010", text: "#fff", border: "#ff0000" });
    expect(store.getState().noteColorPalette[2]).toEqual({ light: DEFAULT_NOTE_SLOT_PALETTE[2]!.light, dark: { background: "#101010", text: "#fff" } });
    expect(store.getState().getNoteColorsForTheme("dark")[2]).toEqual({ background: "#101010", text: "#fff" });
    expect(DEFAULT_NOTE_SLOT_PALETTE[2]!.dark.background).not.toBe("#101010");

    store.getState().setHomeBoardId("b1");
    store.getState().setImageFormat("webp");
    vi.spyOn(Date, "now").mockReturnValue(1_700_000_000_000);
    store.getState().resetToDefaults();
    expect(stored()).toEqual({ ...DEFAULT_GLOBAL_SETTINGS, initialImageSizeUpdatedAt: 1_700_000_000_000 });
    store.getState().setNoteColorSlot(0, "light", { background: "#000000", text: "#fff" });
    expect(DEFAULT_GLOBAL_SETTINGS.noteColorPalette[0]!.light.background).toBe("#F2DD9D");
  });
});
