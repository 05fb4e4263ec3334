/**
 * Turning a pasted text into an element: an address becomes a link, a
 * colour a swatch, a list of check boxes a to-do list, anything else a note.
 */
import { clampText, TEXT_LIMITS } from "./reconstruct";
import { isAllowedLinkUrl, type CanvasElement } from "./schema";

const HEX = /^#([0-9a-fA-F]{3}|[0-9a-fA-F]{4}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/;
const RGB = /^rgba?\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*(?:,\s*([0-9]*\.?[0-9]+)\s*)?\)$/i;
const HSL = /^hsla?\(\s*(\d{1,3})\s*,\s*(\d{1,3})%\s*,\s*(\d{1,3})%\s*(?:,\s*([0-9]*\.?[0-9]+)\s*)?\)$/i;
const TODO_LINE = /^-\s+\[( |x|X)\]\s+(.*)$/;

const hex2 = (n: number) => n.toString(16).padStart(2, "0");
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

function alphaHex(text: string | undefined): string {
  if (text === undefined) return "";
  const parsed = Number.parseFloat(text);
  const a = Number.isNaN(parsed) ? 1 : clamp(parsed, 0, 1);
  return hex2(Math.round(a * 255));
}

/** Parses hex, rgb(a) and hsl(a) colours into "#rrggbb" or "#rrggbbaa" in lower case. */
export function parseColor(input: string): string | null {
  const text = input.trim();
  const hex = HEX.exec(text);
  if (hex) {
    const digits = hex[1]!.toLowerCase();
    return "#" + (digits.length <= 4 ? [...digits].map((d) => d + d).join("") : digits);
  }
  const rgb = RGB.exec(text);
  if (rgb) {
    const [r, g, b] = [rgb[1], rgb[2], rgb[3]].map((v) => clamp(Number(v), 0, 255));
    return `#${hex2(r!)}${hex2(g!)}${hex2(b!)}${alphaHex(rgb[4])}`;
  }
  const hsl = HSL.exec(text);
  if (hsl) {
    const hue = Number(hsl[1]);
    const s = clamp(Number(hsl[2]), 0, 100);
    const l = clamp(Number(hsl[3]), 0, 100);
    const channel = (n: number) => {
      const k = (30 * n + hue) % 360;
      const a = clamp(Math.min(k - 90, 270 - k), -30, 30);
      const m = Math.min(l, 100 - l);
      const p = 255 * (3000 * l - s * m * a);
      const q = 300_000;
      return Math.floor((2 * p + q) / (2 * q));
    };
    return `#${hex2(channel(0))}${hex2(channel(8))}${hex2(channel(4))}${alphaHex(hsl[4])}`;
  }
  return null;
}

export type PastedKind = "url" | "color" | "todo" | "note";

export function classifyPastedText(text: string): PastedKind {
  const trimmed = text.trim();
  if (isAllowedLinkUrl(trimmed)) return "url";
  if (parseColor(trimmed)) return "color";
  if (trimmed.split(/\r?\n/).some((line) => TODO_LINE.test(line.trim()))) return "todo";
  return "note";
}

export interface PastedTextInput {
  text: string;
  x: number;
  y: number;
  elements: readonly { zIndex?: number }[];
  generateId: () => string;
}

export function elementFromPastedText({ text, x, y, elements, generateId }: PastedTextInput): CanvasElement {
  const trimmed = text.trim();
  let top = 0;
  for (const el of elements) top = Math.max(top, el.zIndex ?? 0);
  const base = { id: generateId(), x, y, width: 200, height: 150, rotation: 0, zIndex: Math.max(1, top + 1) };
  switch (classifyPastedText(trimmed)) {
    case "url": {
      const url = new URL(trimmed);
      return { ...base, type: "link", linkType: "url", url: trimmed, label: url.protocol === "mailto:" ? "" : url.hostname };
    }
    case "color":
      return { ...base, type: "swatch", color: parseColor(trimmed)! };
    case "todo": {
      const items = trimmed.split(/\r?\n/)
        .map((line) => TODO_LINE.exec(line.trim()))
        .filter((m): m is RegExpExecArray => m !== null)
        .slice(0, TEXT_LIMITS.todoItems)
        .map((m) => ({ id: generateId(), text: clampText(m[2]!.trim(), TEXT_LIMITS.title), completed: m[1] !== " " }));
      return { ...base, type: "todo", items };
    }
    default: {
      const blank = trimmed.indexOf("\n\n");
      if (blank >= 1 && blank <= 80) {
        return { ...base, type: "note", title: trimmed.slice(0, blank).trim(), content: clampText(trimmed.slice(blank + 2).trim(), TEXT_LIMITS.noteContent) };
      }
      return { ...base, type: "note", title: "", content: clampText(trimmed, TEXT_LIMITS.noteContent) };
    }
  }
}
