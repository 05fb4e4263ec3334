import { beforeEach, describe, expect, it } from "vitest";
import {
  CUSTOM_RATIO_STORAGE_KEY,
  formatCropRatioLabel,
  parseCustomValue,
  presetLabel,
  readCustomRatio,
} from "./aspect";
import type { CropRect } from "./cropGeometry";
import {
  changeCustom,
  customInvalid,
  editorNaturalSize,
  endDrag,
  focusCustom,
  initialCropEditorState,
  moveDrag,
  orientationOf,
  resetEditorCrop,
  selectPreset,
  startDrag,
  toggleOrientation,
  type CropEditorState,
  type NaturalSize,
} from "./editorState";

const crop = (x: number, y: number, width: number, height: number): CropRect => ({ x, y, width, height });
const pixelRatio = (c: CropRect, size: NaturalSize) => (c.width * size.width) / (c.height * size.height);

function expectCrop(actual: CropRect, expected: CropRect) {
  for (const key of ["x", "y", "width", "height"] as const) expect(actual[key], key).toBeCloseTo(expected[key], 9);
}

beforeEach(() => localStorage.clear());

describe("custom ratio", () => {
  it.each<[string, number | null]>([
    ["16", 16],
    [" 9 ", 9],
    ["1,5", 1.5],
    [".5", 0.5],
    ["2.", 2],
    ["10000", 10000],
    ["1e3", null],
    ["-2", null],
    ["0", null],
    ["10001", null],
    ["", null],
    ["1,5,0", null],
    ["1.2.3", null],
    ["0x10", null],
  ])("reads %j as %s", (text, expected) => expect(parseCustomValue(text)).toBe(expected));

  it.each<[string, string | null]>([
    ["missing", null],
    ["unreadable", "{not json"],
    ["invalid", JSON.stringify({ width: 0, height: 7 })],
    ["too large", JSON.stringify({ width: 20000, height: 7 })],
    ["of the wrong type", JSON.stringify({ width: "16", height: 9 })],
  ])("a %s stored ratio reads as 5 : 7", (_name, stored) => {
    if (stored !== null) localStorage.setItem(CUSTOM_RATIO_STORAGE_KEY, stored);
    expect(readCustomRatio()).toEqual({ width: 5, height: 7 });
  });
});

describe("formatCropRatioLabel", () => {
  it.each<[number, string]>([
    [1.7778, "16:9"],
    [9 / 16, "9:16"],
    [1.3, "1.30:1"],
    [0.5, "1:2.00"],
    [1, "1:1"],
    [1.004, "1:1"],
    [1.006, "1.01:1"],
    [Math.SQRT2, "√2:1"],
    [1 / 2.39, "1:2.39"],
    [0, ""],
    [Number.NaN, ""],
    [Number.POSITIVE_INFINITY, ""],
  ])("labels %s as %j", (ratio, label) => expect(formatCropRatioLabel(ratio)).toBe(label));
});

const landscape: NaturalSize = { width: 3000, height: 2000 };
const element = (extra: object = {}) => ({ crop: undefined, ...extra });
const open = (extra: object = {}): CropEditorState => initialCropEditorState(element(extra));

describe("opening", () => {
  it("starts an uncropped image with the centred three-quarter rectangle, free, in the picture's orientation", () => {
    const state = open();
    expect(state.crop).toEqual(crop(0.125, 0.125, 0.75, 0.75));
    expect(state.presetId).toBe("free");
    expect(state.customDraft).toEqual({ width: "5", height: "7" });
    expect(orientationOf(state, landscape)).toBe("landscape");
    expect(orientationOf(state, { width: 10, height: 20 })).toBe("portrait");
    expect(orientationOf(state, { width: 20, height: 20 })).toBe("landscape");
  });

  it("starts a cropped image with its own crop and the stored custom ratio", () => {
    localStorage.setItem(CUSTOM_RATIO_STORAGE_KEY, JSON.stringify({ width: 1.1234567, height: 3 }));
    const state = open({ crop: crop(0.1, 0.2, 0.3, 0.4) });
    expect(state.crop).toEqual(crop(0.1, 0.2, 0.3, 0.4));
    expect(state.customDraft).toEqual({ width: "1.123457", height: "3" });
  });

  it.each<[string, { originalWidth: number; originalHeight: number }, { naturalWidth?: number; naturalHeight?: number } | null, NaturalSize]>([
    ["the element's own", { originalWidth: 300, originalHeight: 200 }, { naturalWidth: 30, naturalHeight: 20 }, { width: 300, height: 200 }],
    ["the picture's", { originalWidth: 0, originalHeight: Number.NaN }, { naturalWidth: 30, naturalHeight: 20 }, { width: 30, height: 20 }],
    ["1", { originalWidth: 0, originalHeight: 0 }, null, { width: 1, height: 1 }],
  ])("works with %s natural size", (_name, el, picture, expected) => expect(editorNaturalSize(el, picture)).toEqual(expected));
});

describe("presets and orientation", () => {
  it("16:9 on a whole 3000 × 2000 picture gives the largest centred rectangle", () => {
    const state = selectPreset({ ...open(), crop: crop(0, 0, 1, 1) }, landscape, "16:9");
    expectCrop(state.crop, crop(0, 0.078125, 1, 0.84375));
  });

  it("free keeps the crop, original takes the picture's long ratio", () => {
    const start = { ...open(), crop: crop(0.1, 0.1, 0.5, 0.2) };
    expect(selectPreset(start, landscape, "free").crop).toEqual(start.crop);
    expect(pixelRatio(selectPreset(start, landscape, "original").crop, landscape)).toBeCloseTo(1.5);
    const portraitPicture = { width: 2000, height: 3000 };
    expect(pixelRatio(selectPreset(start, portraitPicture, "original").crop, portraitPicture)).toBeCloseTo(2 / 3);
  });

  it("on a square picture the orientation starts landscape and X relabels the presets", () => {
    const square = { width: 100, height: 100 };
    const state = open();
    expect(presetLabel("4:5", orientationOf(state, square))).toBe("5:4");
    const turned = toggleOrientation(state, square);
    expect(presetLabel("4:5", orientationOf(turned, square))).toBe("4:5");
    expect(orientationOf(toggleOrientation(turned, square), square)).toBe("landscape");
  });

  it("turning a preset fits its inverse ratio", () => {
    const state = toggleOrientation(selectPreset(open(), landscape, "4:3"), landscape);
    expect(pixelRatio(state.crop, landscape)).toBeCloseTo(3 / 4);
  });

  it("turning without a ratio gives the crop its own shape a quarter turned", () => {
    const start = { ...open(), crop: crop(0.1, 0.1, 0.4, 0.2) };
    const before = pixelRatio(start.crop, landscape);
    const turned = toggleOrientation(start, landscape);
    expect(pixelRatio(turned.crop, landscape)).toBeCloseTo(1 / before);
    expect(turned.crop.width * turned.crop.height).toBeCloseTo(0.08);
  });

  it("turning with custom swaps and stores the entry", () => {
    let state = changeCustom(open(), landscape, "width", "16");
    state = changeCustom(state, landscape, "height", "9");
    state = toggleOrientation(state, landscape);
    expect(state.customDraft).toEqual({ width: "9", height: "16" });
    expect(readCustomRatio()).toEqual({ width: 9, height: 16 });
    expect(pixelRatio(state.crop, landscape)).toBeCloseTo(9 / 16);
  });

  it("reset gives the whole picture without a ratio and the largest centred one with it; the preset stays", () => {
    const start = { ...open(), crop: crop(0.2, 0.2, 0.1, 0.1) };
    expect(resetEditorCrop(start, landscape).crop).toEqual(crop(0, 0, 1, 1));
    const square = resetEditorCrop(selectPreset(start, landscape, "1:1"), landscape);
    expect(square.presetId).toBe("1:1");
    expectCrop(square.crop, crop(1 / 6, 0, 2 / 3, 1));
  });
});

describe("custom entry", () => {
  it("16 and 9 select custom and fit the crop from the focus base, not step by step", () => {
    const base = { ...open(), crop: crop(0.25, 0.25, 0.5, 0.5) };
    let state = focusCustom(base);
    state = changeCustom(state, landscape, "width", "1");
    state = changeCustom(state, landscape, "width", "16");
    state = changeCustom(state, landscape, "height", "9");
    expect(state.presetId).toBe("custom");
    expect(pixelRatio(state.crop, landscape)).toBeCloseTo(16 / 9);
    expect(state.crop.width * state.crop.height).toBeCloseTo(0.25);
    expect(readCustomRatio()).toEqual({ width: 16, height: 9 });
  });

  it("an invalid entry changes nothing but the text, and shows as invalid only with custom selected", () => {
    const start = selectPreset(open(), landscape, "1:1");
    const state = changeCustom(start, landscape, "width", "1e3");
    expect(state).toEqual({ ...start, customDraft: { width: "1e3", height: "7" } });
    expect(customInvalid(state)).toBe(false);
    expect(readCustomRatio()).toEqual({ width: 5, height: 7 });
    const custom = changeCustom(changeCustom(start, landscape, "width", "2"), landscape, "width", "0");
    expect(custom.presetId).toBe("custom");
    expect(customInvalid(custom)).toBe(true);
  });
});

describe("dragging", () => {
  const frame = { width: 500, height: 250 };
  const dragged = (state: CropEditorState, mode: Parameters<typeof startDrag>[1], x: number, y: number, shiftKey = false) =>
    moveDrag(startDrag(state, mode, 100, 100), landscape, { x: 100 + x, y: 100 + y, shiftKey }, frame);

  it("moves by the pointer's travel in frame fractions, always from the start crop", () => {
    const start = { ...open(), crop: crop(0.2, 0.2, 0.4, 0.4) };
    let state = startDrag(start, "move", 100, 100);
    state = moveDrag(state, landscape, { x: 150, y: 125, shiftKey: false }, frame);
    state = moveDrag(state, landscape, { x: 200, y: 150, shiftKey: false }, frame);
    expectCrop(state.crop, crop(0.4, 0.4, 0.4, 0.4));
    expect(endDrag(state).drag).toBeNull();
  });

  it("a free corner resizes freely; with Shift it keeps the start crop's shape", () => {
    const start = { ...open(), crop: crop(0.2, 0.2, 0.4, 0.2) };
    expectCrop(dragged(start, "se", 100, 0).crop, crop(0.2, 0.2, 0.6, 0.2));
    const locked = dragged(start, "se", 100, 0, true).crop;
    expect(locked.width / locked.height).toBeCloseTo(2);
    expect(locked.width).toBeCloseTo(0.6);
  });

  it("a preset locks the corner to its ratio", () => {
    const start = selectPreset({ ...open(), crop: crop(0.2, 0.2, 0.4, 0.4) }, landscape, "1:1");
    expect(pixelRatio(dragged(start, "nw", -50, -10).crop, landscape)).toBeCloseTo(1);
  });

  it("forgets the focus base and ignores a frame without size", () => {
    const state = startDrag(focusCustom(open()), "move", 0, 0);
    expect(state.focusBase).toBeNull();
    expect(moveDrag(state, landscape, { x: 50, y: 50, shiftKey: false }, { width: 0, height: 100 })).toBe(state);
  });
});
