import { afterEach, describe, expect, it, vi } from "vitest";
import { isLayerOpen, registerOpenLayer } from "./openLayers";

afterEach(() => vi.useRealTimers());

describe("open layers", () => {
  it("a closed dialog keeps the modal layer open for 150 ms; a double release counts once", () => {
    vi.useFakeTimers();
    const first = registerOpenLayer("modal");
    const second = registerOpenLayer("modal");
    first();
    first();
    expect(isLayerOpen("modal")).toBe(true);
    second();
    vi.advanceTimersByTime(149);
    expect(isLayerOpen("modal")).toBe(true);
    vi.advanceTimersByTime(1);
    expect(isLayerOpen("modal")).toBe(false);
  });

  it("the checklist layer has no linger", () => {
    registerOpenLayer("checklist")();
    expect(isLayerOpen("checklist")).toBe(false);
  });
});
