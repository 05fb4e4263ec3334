import { describe, expect, it } from "vitest";
import {
  applyCropToElement,
  croppedAspect,
  cropPercent,
  fitCropToRatio,
  getCropSourceRect,
  isCropped,
  moveOrResizeCrop,
  normalizeCropRect,
  resizeCropWithRatio,
  type CropCorner,
  type CropDragMode,
  type CropRect,
} from "./cropGeometry";

const crop = (x: number, y: number, width: number, height: number): CropRect => ({ x, y, width, height });

function expectCrop(actual: CropRect, expected: CropRect) {
  for (const key of ["x", "y", "width", "height"] as const) expect(actual[key], key).toBeCloseTo(expected[key], 9);
}

describe("normalizeCropRect", () => {
  it.each<[string, unknown, CropRect]>([
    ["clamps origin and sides", { x: 1.2, y: -0.5, width: 0, height: 3 }, crop(0.99, 0, 0.01, 1)],
    ["keeps a valid crop", crop(0.1, 0.2, 0.3, 0.4), crop(0.1, 0.2, 0.3, 0.4)],
    ["limits the sides to what is left of the picture", crop(0.6, 0.7, 0.9, 0.9), crop(0.6, 0.7, 0.4, 0.3)],
    ["a text field is the whole picture", { x: "0.1", y: 0, width: 0.5, height: 0.5 }, crop(0, 0, 1, 1)],
    ["a missing field is the whole picture", { x: 0.1, y: 0, width: 0.5 }, crop(0, 0, 1, 1)],
    ["NaN is the whole picture", crop(Number.NaN, 0, 0.5, 0.5), crop(0, 0, 1, 1)],
    ["infinity is the whole picture", crop(0, 0, Number.POSITIVE_INFINITY, 0.5), crop(0, 0, 1, 1)],
    ["null is the whole picture", null, crop(0, 0, 1, 1)],
    ["a number is the whole picture", 3, crop(0, 0, 1, 1)],
  ])("%s", (_name, input, expected) => expectCrop(normalizeCropRect(input), expected));

  it("tells cropped elements from whole pictures", () => {
    expect(isCropped({})).toBe(false);
    expect(isCropped({ crop: crop(0, 0, 1, 1) })).toBe(false);
    expect(isCropped({ crop: { x: "a" } })).toBe(false);
    expect(isCropped({ crop: crop(0, 0, 1, 1.5) })).toBe(false);
    expect(isCropped({ crop: crop(0, 0, 0.5, 1) })).toBe(true);
  });
});

describe("source rectangle and aspect", () => {
  it("scales the normalised crop to the bitmap", () => {
    expect(getCropSourceRect(crop(0.25, 0.5, 0.5, 0.25), 400, 200)).toEqual({ x: 100, y: 100, width: 200, height: 50 });
    expect(getCropSourceRect({ bad: true }, 400, 200)).toEqual({ x: 0, y: 0, width: 400, height: 200 });
  });

  it.each<[string, Parameters<typeof croppedAspect>[0], number]>([
    ["of the cropped picture", { crop: crop(0, 0, 0.5, 1), originalWidth: 200, originalHeight: 100, width: 10, height: 50 }, 1],
    ["of the box without a natural size", { originalWidth: 0, originalHeight: 100, width: 40, height: 10 }, 0.25],
    ["1 without anything", { originalWidth: 0, originalHeight: 0, width: 0, height: 10 }, 1],
  ])("aspect %s", (_name, el, expected) => expect(croppedAspect(el)).toBeCloseTo(expected));
});

describe("applyCropToElement", () => {
  const base = { x: 100, y: 50, rotation: 0 };

  it("keeps the remaining part in place when an uncropped image takes the initial crop", () => {
    const el = { ...base, width: 400, height: 200, originalWidth: 800, originalHeight: 400 };
    const out = applyCropToElement(el, crop(0.125, 0.125, 0.75, 0.75));
    expectCrop(out.crop, crop(0.125, 0.125, 0.75, 0.75));
    expect(out).toMatchObject({ x: 150, y: 75, width: 300, height: 150 });
  });

  it("resetting to the whole picture grows the element at the same scale", () => {
    const el = { ...base, x: 0, y: 0, width: 400, height: 300, originalWidth: 1600, originalHeight: 1200, crop: crop(0.25, 0.25, 0.5, 0.5) };
    const out = applyCropToElement(el, crop(0, 0, 1, 1));
    expect(out).toEqual({ crop: crop(0, 0, 1, 1), x: -200, y: -150, width: 800, height: 600 });
  });

  it("goes from one crop to another keeping the shared part in place, with different scales per axis", () => {
    // 1000 × 500 picture, showing its left half stretched to 1000 × 250 board units.
    const el = { ...base, x: 0, y: 0, width: 1000, height: 250, originalWidth: 1000, originalHeight: 500, crop: crop(0, 0, 0.5, 1) };
    const out = applyCropToElement(el, crop(0.25, 0.5, 0.5, 0.5));
    expect(out).toEqual({ crop: crop(0.25, 0.5, 0.5, 0.5), x: 500, y: 125, width: 1000, height: 125 });
  });

  it.each([
    ["no natural size", { originalWidth: 0, originalHeight: 100 }],
    ["no box", { originalWidth: 100, originalHeight: 100, width: 0 }],
  ])("with %s only the crop changes", (_name, patch) => {
    const el = { ...base, width: 50, height: 60, ...patch };
    const out = applyCropToElement(el, { x: 0.5, y: 0.5, width: 2, height: 2 });
    expect(out).toEqual({ crop: crop(0.5, 0.5, 0.5, 0.5), x: el.x, y: el.y, width: el.width, height: el.height });
  });
});

describe("fitCropToRatio", () => {
  it("gives the largest centred 16:9 rectangle of a 3000 × 2000 picture", () => {
    const r = ((16 / 9) * 2000) / 3000;
    const out = fitCropToRatio(crop(0, 0, 1, 1), r);
    expectCrop(out, crop(0, 0.078125, 1, 0.84375));
    expect(out.height * 2000).toBeCloseTo(1687.5);
    expect(out.width * 3000 / (out.height * 2000)).toBeCloseTo(16 / 9);
  });

  it("keeps area and centre when there is room", () => {
    const out = fitCropToRatio(crop(0.3, 0.3, 0.4, 0.4), 4);
    expectCrop(out, crop(0.1, 0.4, 0.8, 0.2));
  });

  it("slides the crop back inside the picture", () => {
    const out = fitCropToRatio(crop(0.8, 0, 0.2, 0.2), 4);
    expectCrop(out, crop(0.6, 0.05, 0.4, 0.1));
  });

  it.each([0, -1, Number.NaN, Number.POSITIVE_INFINITY])("leaves the crop alone for the ratio %s", (r) => {
    expect(fitCropToRatio(crop(0.1, 0.1, 0.5, 0.5), r)).toEqual(crop(0.1, 0.1, 0.5, 0.5));
  });
});

describe("moveOrResizeCrop", () => {
  const start = crop(0.2, 0.2, 0.5, 0.4);
  it.each<[CropDragMode, number, number, CropRect]>([
    ["move", 0.1, -0.1, crop(0.3, 0.1, 0.5, 0.4)],
    ["move", 1, -1, crop(0.5, 0, 0.5, 0.4)],
    ["nw", 0.1, 0.1, crop(0.3, 0.3, 0.4, 0.3)],
    ["nw", -0.5, -0.5, crop(0, 0, 0.7, 0.6)],
    ["nw", 0.9, 0.9, crop(0.69, 0.59, 0.01, 0.01)],
    ["ne", 0.1, -0.1, crop(0.2, 0.1, 0.6, 0.5)],
    ["ne", 0.9, 0.9, crop(0.2, 0.59, 0.8, 0.01)],
    ["sw", -0.1, 0.1, crop(0.1, 0.2, 0.6, 0.5)],
    ["se", -0.9, -0.9, crop(0.2, 0.2, 0.01, 0.01)],
    ["se", 0.9, 0.9, crop(0.2, 0.2, 0.8, 0.8)],
  ])("%s by (%s, %s)", (mode, dx, dy, expected) => expectCrop(moveOrResizeCrop(start, mode, dx, dy), expected));
});

describe("resizeCropWithRatio", () => {
  const start = crop(0.2, 0.2, 0.4, 0.4);
  it.each<[CropCorner, number, number, number, CropRect]>([
    ["se", 0.1, 0, 1, crop(0.2, 0.2, 0.5, 0.5)],
    ["se", 0, 0.2, 1, crop(0.2, 0.2, 0.6, 0.6)],
    ["se", 0.1, 0, 2, crop(0.2, 0.2, 0.8, 0.4)],
    ["se", 1, 1, 1, crop(0.2, 0.2, 0.8, 0.8)],
    ["nw", -0.1, -0.1, 1, crop(0.1, 0.1, 0.5, 0.5)],
    ["nw", -1, -1, 1, crop(0, 0, 0.6, 0.6)],
    ["ne", 0, -0.1, 1, crop(0.2, 0.1, 0.5, 0.5)],
    ["sw", 0.5, -0.5, 1, crop(0.59, 0.2, 0.01, 0.01)],
    ["sw", 0.5, -0.5, 4, crop(0.56, 0.2, 0.04, 0.01)],
  ])("%s by (%s, %s) at ratio %s", (corner, dx, dy, r, expected) => {
    const out = resizeCropWithRatio(start, corner, dx, dy, r);
    expectCrop(out, expected);
    expect(out.width / out.height).toBeCloseTo(r);
  });
});

it("writes crop values as thousandths of a percent", () => {
  expect([cropPercent(0.125), cropPercent(1 / 3), cropPercent(0)]).toEqual(["12.5%", "33.333%", "0%"]);
});
