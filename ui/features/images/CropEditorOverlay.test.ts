import { describe, expect, it } from "vitest";
import type { ImageElement } from "@/elements/schema";
import { boardStore } from "@/boards/store/boardStore";
import { applyCropResult } from "./CropEditorOverlay";

const image = (): ImageElement => ({
  id: "img",
  type: "image",
  x: 100,
  y: 50,
  width: 400,
  height: 200,
  rotation: 0,
  zIndex: 1,
  src: "a.png",
  originalWidth: 800,
  originalHeight: 400,
});

describe("writing an applied crop", () => {
  it("stores the crop, or removes it for the whole picture", () => {
    boardStore.document.setElements([image()]);
    applyCropResult("img", { crop: { x: 0.5, y: 0, width: 0.5, height: 1 }, x: 300, y: 50, width: 200, height: 200 });
    expect(boardStore.store.getState().elements[0]).toMatchObject({ x: 300, width: 200, crop: { x: 0.5, y: 0, width: 0.5, height: 1 } });
    applyCropResult("img", { crop: { x: 0, y: 0, width: 1, height: 1 }, x: 100, y: 50, width: 400, height: 200 });
    const el = boardStore.store.getState().elements[0]!;
    expect(el).toMatchObject({ x: 100, width: 400 });
    expect("crop" in el).toBe(false);
  });
});
