/**
 * Colour sets of notes and to-dos. The palette module (slot palettes per
 * theme) plugs in through `registerElementColorResolver`; until then an
 * element's own `color` is its background with a contrasting text colour.
 */
import type { CanvasElement } from "@/elements/schema";
import { contrastTextColor, type Theme } from "./theme";

export interface ElementColorSet {
  background: string;
  backgroundStrong?: string;
  border?: string;
  accent?: string;
  text: string;
}

export type ElementColorResolver = (element: CanvasElement, palette: unknown, theme: Theme, fallback: ElementColorSet) => ElementColorSet;

let resolver: ElementColorResolver = (element, _palette, _theme, fallback) => {
  const color = "color" in element ? element.color : undefined;
  if (!color) return fallback;
  return { background: color, text: contrastTextColor(color) === "#000" ? "#1A1A1A" : "#FFFFFF" };
};

export function registerElementColorResolver(next: ElementColorResolver): void {
  resolver = next;
}

export const resolveElementColors: ElementColorResolver = (...args) => resolver(...args);
