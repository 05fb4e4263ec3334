import { describe, expect, it, vi } from "vitest";
import * as transport from "@/app/platform/transport";
import type { CanvasElement } from "@/elements/schema";
import { boardStore } from "@/boards/store/boardStore";
import { backfillCandidates, backfillThumbnails } from "./thumbnailBackfill";

const image = (id: string, src: string, thumbnailSrc?: string) => ({ id, type: "image", x: 0, y: 0, width: 10, height: 10, src, ...(thumbnailSrc ? { thumbnailSrc } : {}) });
const header = (id: string) => ({ id, name: id, createdAt: "", updatedAt: "" });

describe("cloud thumbnail back-fill", () => {
  it("asks only for stored pictures without a thumbnail, leaving out SVGs and addresses", () => {
    const list = [image("a", "a.png"), image("b", "b.png", "b_thumb.webp"), image("c", "c.SVG"), image("d", "https://x/d.png"), image("e", "u1/e.webp"), { id: "n", type: "note" }];
    expect(backfillCandidates(list as unknown as CanvasElement[])).toEqual([{ id: "a", src: "a.png" }, { id: "e", src: "u1/e.webp" }]);
  });

  it("asks once per board and applies the answer only while that board is open", async () => {
    const invoke = vi.spyOn(transport, "invoke").mockResolvedValue([{ id: "a", thumbnailSrc: "u1/a_thumb.webp" }]);
    boardStore.actions.loadBoard({ board: header("b1"), elements: [image("a", "a.png")] });
    await backfillThumbnails("b1", boardStore.store.getState().elements);
    await backfillThumbnails("b1", boardStore.store.getState().elements);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(boardStore.store.getState().elements[0]).toMatchObject({ thumbnailSrc: "u1/a_thumb.webp" });

    const elements = [image("a", "a.png")] as unknown as CanvasElement[];
    boardStore.actions.loadBoard({ board: header("b3"), elements: [image("a", "a.png")] });
    await backfillThumbnails("b2", elements);
    expect(boardStore.store.getState().elements[0]).not.toHaveProperty("thumbnailSrc");
  });
});
