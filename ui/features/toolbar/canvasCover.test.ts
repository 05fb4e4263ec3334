import { describe, expect, it } from "vitest";
import { coverOf } from "./canvasCover";
import { refusalNoticeTop } from "@/features/editors/RefusalNotice";

const canvas = { top: 56, bottom: 768 };

describe("the band the toolbar covers", () => {
  it.each([
    ["a floating bar near the top, with its tab", { top: 64, bottom: 124 }, { top: 68, bottom: 0 }],
    ["a bar across the bottom edge", { top: 722, bottom: 768 }, { top: 0, bottom: 46 }],
    ["a bar reaching past the canvas's bottom edge", { top: 740, bottom: 800 }, { top: 0, bottom: 28 }],
    ["a box outside the canvas", { top: 0, bottom: 56 }, { top: 0, bottom: 0 }],
    ["an empty box (a hidden bar)", { top: 0, bottom: 0 }, { top: 0, bottom: 0 }],
    ["no toolbar", null, { top: 0, bottom: 0 }],
  ])("%s", (_name, box, cover) => {
    expect(coverOf(box, canvas)).toEqual(cover);
  });
});

describe("where a refused text's notice goes", () => {
  const visible = { top: 4, bottom: 450 };
  it.each([
    ["under the editor when it fits there", { left: 0, top: 100, height: 200 }, 304],
    ["above the editor when the toolbar's band is below it", { left: 0, top: 300, height: 120 }, 236],
    ["as low as it fits when it fits neither under nor above", { left: 0, top: 20, height: 420 }, 390],
    ["inside the canvas for an editor that starts above it", { left: 0, top: -300, height: 200 }, 4],
  ])("%s", (_name, anchor, top) => {
    expect(refusalNoticeTop(anchor, 60, visible)).toBe(top);
  });
});
