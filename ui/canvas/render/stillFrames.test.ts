import { describe, expect, it } from "vitest";
import { parseElements } from "@/elements/schema";
import { renderFrame, type FrameInputs } from "./frame";
import { findOverlappingElements } from "./shadows";
import { StillFrameBuilder, type StillBuffer } from "./stillFrames";

/** A 2D context that logs every call and property write; `onRead` runs at each pixel read. */
function loggingContext(onRead: () => void = () => undefined) {
  const log: string[] = [];
  const state: Record<string, unknown> = { globalAlpha: 1 };
  const ctx = new Proxy(state, {
    get(target, key: string) {
      if (key in target) return target[key];
      if (key === "measureText") return (t: string) => ({ width: t.length * 6 });
      if (key === "getTransform") return () => ({ a: 0.4, b: 0, c: 0, d: 0.4, e: 0, f: 0 });
      return (...args: unknown[]) => {
        log.push(`${key}(${args.map((a) => (typeof a === "object" ? "obj" : String(a))).join(",")})`);
        if (key !== "getImageData") return undefined;
        onRead();
        return { data: new Uint8ClampedArray(4) };
      };
    },
    set(target, key: string, value) {
      log.push(`${key}=${typeof value === "object" ? "obj" : String(value)}`);
      target[key] = value;
      return true;
    },
  });
  return { ctx: ctx as unknown as CanvasRenderingContext2D, log };
}

const bitmap = { width: 400, height: 300 };
// Overlapping swatches and notes, so that shadows are drawn too.
const elements = parseElements(
  Array.from({ length: 60 }, (_, i) => ({
    id: `e${i}`, type: i % 2 ? "swatch" : "note", x: (i % 10) * 90 - 450, y: Math.floor(i / 10) * 70 - 210, width: 120, height: 90, rotation: 0, zIndex: i,
    ...(i % 2 ? { color: "#336699" } : { title: "", content: "" }),
  })),
);

const images = { get: () => undefined };
const shadows = findOverlappingElements(elements);

function inputs(over: Partial<FrameInputs["viewport"]> = {}): FrameInputs {
  return {
    elements, selectedIds: new Set(["e3"]), viewport: { zoom: 0.4, panX: 0, panY: 0, pixelRatio: 1, tierPixelRatio: 1, ...over }, theme: "light",
    background: "#ffffff", images, editingTodoId: null, editingColumnId: null, palettes: {}, grid: { visible: true, size: 20 },
    uploading: new Map(), shadows, draggingIds: null,
    visibleWorld: { x: -500, y: -375, width: 1000, height: 750 }, overlays: null, bitmap,
  };
}

/** A builder whose buffer takes `msPerCall` per drawing call to rasterise a slice; `screen` is the canvas it presents to. */
function slowBuilder(msPerCall: number) {
  let clock = 0;
  let rasterised = 0;
  const buffer = loggingContext(() => {
    clock += msPerCall * (buffer.log.length - rasterised);
    rasterised = buffer.log.length;
  });
  const builder = new StillFrameBuilder((width, height) => ({ canvas: { width, height } as OffscreenCanvas, ctx: buffer.ctx as unknown as StillBuffer["ctx"] }), () => clock);
  const screen = loggingContext();
  const draw = (f: FrameInputs, budget: number) => builder.draw(() => screen.ctx, f, clock + budget);
  return { builder, buffer: buffer.log, screen: screen.log, draw };
}

describe("still frames drawn over several turns", () => {
  it("makes the calls of a frame drawn at once, over several turns, and shows the frame only when complete", () => {
    const direct = loggingContext();
    renderFrame(direct.ctx, inputs());
    const { buffer, screen, draw } = slowBuilder(0.1);
    const results: string[] = [];
    for (let i = 0; i < 50 && results.at(-1) !== "complete"; i++) {
      results.push(draw(inputs(), 10));
      if (results.at(-1) === "pending") expect(screen).toEqual([]);
    }
    expect(results.length).toBeGreaterThan(2);
    expect(results.at(-1)).toBe("complete");
    // The buffer gets the element layer exactly as the direct frame's canvas did, up to the layer's end.
    expect(buffer.filter((l) => !l.startsWith("getImageData"))).toEqual(direct.log.slice(0, direct.log.lastIndexOf("restore()") + 1));
    expect(screen.filter((l) => l.startsWith("drawImage"))).toEqual(["drawImage(obj,0,0)"]);
  });

  it("completes in one turn what fits its budget, and starts over when the view changes", () => {
    expect(slowBuilder(0).draw(inputs(), 10)).toBe("complete");
    const { builder, buffer, draw } = slowBuilder(0.1);
    expect(draw(inputs(), 10)).toBe("pending");
    const backgrounds = () => buffer.filter((l) => l === "fillRect(0,0,400,300)").length;
    expect(backgrounds()).toBe(1);
    expect(draw(inputs({ panX: 10 }), 10)).toBe("pending");
    expect(backgrounds()).toBe(2);
    expect(builder.pending).toBe(true);
    builder.reset();
    expect(builder.pending).toBe(false);
  });

  it("declines without a buffer", () => {
    const builder = new StillFrameBuilder(() => null);
    const screen = loggingContext();
    expect(builder.draw(() => screen.ctx, inputs(), Infinity)).toBe("declined");
    expect(screen.log).toEqual([]);
  });
});
