// Small element fixtures for the export tests.
import type { ElementOf } from "@/elements/schema";

type Box = { x: number; y: number; width: number; height: number; rotation?: number; zIndex?: number };

export function swatch(id: string, box: Box): ElementOf<"swatch"> {
  return { id, type: "swatch", color: "#336699", rotation: 0, zIndex: 0, ...box };
}

export function image(id: string, src: string, extra: Partial<ElementOf<"image">> = {}): ElementOf<"image"> {
  return { id, type: "image", src, originalWidth: 10, originalHeight: 10, x: 0, y: 0, width: 10, height: 10, rotation: 0, zIndex: 0, ...extra };
}

