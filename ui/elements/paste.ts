/**
 * Turning a pasted text into an element: an address becomes a link, a
 * colour a swatch, a list of check boxes a to-do list, anything else a note.
 */
import { clampText, TEXT_LIMITS } from "./reconstruct";
import { isAllowedLinkUrl, type CanvasElement } from "./schema";
import { parsePastedColor } from "@/elements/colors/colorText";

const TODO_LINE = /^-\s+\[( |x|X)\]\s+(.*)$/;

/** Colour text (hex, rgb(a), hsl(a)) as a lower-case hex colour, or null. */
export const parseColor = parsePastedColor;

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
