/**
 * A still frame drawn over several turns of the page. Far out, the still
 * frame that ends a gesture draws thousands of elements with their shadows,
 * and rasterising it can take longer than many frames (blurred context
 * shadows above all). It is drawn here into a back buffer a slice of
 * elements at a time, each slice rasterised before its turn ends, and copied to the canvas in one piece when
 * complete, with the overlays over it. Until then the canvas keeps the
 * gesture's last frame. The pixels are those `renderFrame` draws: the same
 * calls in the same order on a context of the same size.
 */
import type { CanvasElement } from "@/elements/schema";
import { drawAboveLayer, frameScene, frameTransform, stillLayerDrawers, type FrameInputs } from "./frame";
import { rasteriseNow, sameKey, type SceneKey } from "./sceneTiles";

type BufferCanvas = HTMLCanvasElement | OffscreenCanvas;
export interface StillBuffer {
  canvas: BufferCanvas;
  ctx: CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;
}

function makeBuffer(width: number, height: number): StillBuffer | null {
  const canvas: BufferCanvas | null =
    typeof OffscreenCanvas !== "undefined"
      ? new OffscreenCanvas(width, height)
      : typeof document !== "undefined"
        ? Object.assign(document.createElement("canvas"), { width, height })
        : null;
  const ctx = canvas?.getContext("2d") as StillBuffer["ctx"] | null | undefined;
  return canvas && ctx ? { canvas, ctx } : null;
}

interface Job {
  key: SceneKey;
  view: string;
  items: readonly CanvasElement[];
  next: number;
  draw: (c: CanvasRenderingContext2D, items: readonly CanvasElement[]) => void;
}

const viewOf = (f: FrameInputs) => `${f.viewport.zoom} ${f.viewport.panX} ${f.viewport.panY} ${f.viewport.pixelRatio} ${f.bitmap.width}x${f.bitmap.height}`;

/** At most this many elements are drawn before the first time check of a frame. */
const FIRST_SLICE = 32;

export class StillFrameBuilder {
  private job: Job | null = null;
  private buffer: StillBuffer | null = null;
  /** Whether the buffer's context holds the save of a job's world transform. */
  private saved = false;
  /** Running estimate of drawing and rasterising one element, in ms. */
  private perElement = 0.05;

  constructor(
    private readonly createBuffer: (width: number, height: number) => StillBuffer | null = makeBuffer,
    private readonly now: () => number = () => performance.now(),
  ) {}

  /** Whether a frame is in progress. */
  get pending(): boolean {
    return this.job !== null;
  }

  reset(): void {
    this.job = null;
  }

  /**
   * Draws on the frame of `f` until `deadline` (at least one slice),
   * starting it afresh when its scene or view differ from the frame in
   * progress. Once complete, puts it on the context `present` answers (the
   * caller sizes its canvas there) and answers "complete"; "pending" leaves
   * the canvas untouched;
   * "declined" when no back buffer can be made, and the caller draws the
   * frame itself.
   */
  draw(present: () => CanvasRenderingContext2D, f: FrameInputs, deadline: number): "complete" | "pending" | "declined" {
    const scene = frameScene(f);
    const view = viewOf(f);
    const buffer = this.bufferFor(f.bitmap);
    if (!buffer) return "declined";
    const c = buffer.ctx as CanvasRenderingContext2D;
    if (!this.job || this.job.view !== view || !sameKey(this.job.key, scene.key)) {
      const drawers = stillLayerDrawers(f);
      if (this.saved) c.restore();
      c.setTransform(1, 0, 0, 1, 0, 0);
      drawers.background(c);
      c.save();
      this.saved = true;
      c.setTransform(...frameTransform(f));
      drawers.grid(c);
      this.job = { key: scene.key, view, items: scene.visible, next: 0, draw: drawers.items };
    }
    const job = this.job;
    const fit = () => Math.max(1, Math.floor((deadline - this.now()) / Math.max(this.perElement, 0.001)));
    let slice = job.next === 0 ? Math.min(FIRST_SLICE, fit()) : fit();
    while (job.next < job.items.length) {
      const start = this.now();
      const end = Math.min(job.items.length, job.next + slice);
      job.draw(c, job.items.slice(job.next, end));
      rasteriseNow(c);
      const spent = this.now() - start;
      this.perElement = 0.5 * this.perElement + (0.5 * spent) / (end - job.next);
      job.next = end;
      if (this.now() >= deadline && job.next < job.items.length) return "pending";
      slice = fit();
    }
    c.restore();
    this.saved = false;
    this.job = null;
    const ctx = present();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, f.bitmap.width, f.bitmap.height);
    ctx.drawImage(buffer.canvas, 0, 0);
    ctx.save();
    ctx.setTransform(...frameTransform(f));
    drawAboveLayer(ctx, f, scene);
    ctx.restore();
    return "complete";
  }

  private bufferFor(bitmap: { width: number; height: number }): StillBuffer | null {
    const b = this.buffer;
    if (b && b.canvas.width === bitmap.width && b.canvas.height === bitmap.height) return b;
    this.job = null;
    this.saved = false;
    this.buffer = bitmap.width > 0 && bitmap.height > 0 ? this.createBuffer(bitmap.width, bitmap.height) : null;
    return this.buffer;
  }
}
