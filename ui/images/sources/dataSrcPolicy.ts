// The source policy every element passes on its way into a board: SVG data
// URLs in its image source fields are sanitized (scripts, handlers and
// outside references go), those too long to sanitize become a fixed
// placeholder picture, and one board load may sanitize only so much SVG text
// in total. Every other source value (file names, cloud paths, https and
// other data URLs) passes unchanged. It never fails: the element, its size
// and its place always stay.
import { sanitizeSvgMarkup } from "../import/svgSanitize";
import type { Logger } from "@/app/platform/logger";

/** The longest SVG data URL that is sanitized at all. */
export const MAX_SVG_DATA_URL_LENGTH = 262_144;
/** The SVG data URL text one board load may sanitize. */
export const DEFAULT_LOAD_BUDGET = 2_097_152;

/** A PNG of one pixel (blue, half transparent); the core uses the same text for oversized data URLs. */
export const PLACEHOLDER_DATA_URL =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";

/** An empty SVG: what an SVG data URL that cannot be decoded or sanitizes to nothing becomes. */
export const EMPTY_SVG_DATA_URL = `data:image/svg+xml;base64,${btoa('<svg xmlns="http://www.w3.org/2000/svg"/>')}`;

export const SOURCE_FIELDS = ["src", "thumbnailSrc", "previewImageSrc", "originalSrc"] as const;

const SVG_DATA_URL_START = /^data:\s*image\/svg\+xml\s*[;,]/i;
const BASE64_HEADER = /;base64/i;

export interface SanitizeBudget {
  readonly spent: number;
  readonly refused: number;
  readonly exceeded: boolean;
  /** Claims `length` characters: false (counting a refusal, spending nothing) when they would pass the limit. */
  claim(length: number): boolean;
  /**
   * Writes one warning to `log` when any claim was refused. The log comes from
   * the caller so that this module, loaded apart from the shell, stays free of
   * the command channel.
   */
  report(log: Pick<Logger, "warn">): void;
}

export function createSanitizeBudget(limit = DEFAULT_LOAD_BUDGET): SanitizeBudget {
  let spent = 0;
  let refused = 0;
  return {
    get spent() {
      return spent;
    },
    get refused() {
      return refused;
    },
    get exceeded() {
      return refused > 0;
    },
    claim(length) {
      if (spent + length > limit) {
        refused += 1;
        return false;
      }
      spent += length;
      return true;
    },
    report(log) {
      if (refused === 0) return;
      log.warn(
        `${refused} SVG src(s) exceeded the ${limit}-byte per-load sanitize budget and were replaced with a placeholder. ` +
          "The elements and their layout are intact. See #2375.",
      );
    },
  };
}

function leadingControlsEnd(value: string): number {
  let i = 0;
  while (i < value.length && value.charCodeAt(i) <= 0x20) i += 1;
  return i;
}

/** The decoded SVG text, or null when the payload does not decode. */
function decodePayload(header: string, payload: string): string | null {
  try {
    // atob answers one character per decoded byte.
    return BASE64_HEADER.test(header) ? atob(payload) : decodeURIComponent(payload);
  } catch {
    return null;
  }
}

function fitsOneByte(text: string): boolean {
  for (let i = 0; i < text.length; i++) if (text.charCodeAt(i) > 0xff) return false;
  return true;
}

/** Answers the value itself, a sanitized SVG data URL, the placeholder or the empty SVG. */
export function sanitizeSvgDataUrl(value: unknown, budget?: SanitizeBudget): unknown {
  if (typeof value !== "string") return value;
  const rest = value.slice(leadingControlsEnd(value));
  if (!SVG_DATA_URL_START.test(rest)) return value;
  if (rest.length > MAX_SVG_DATA_URL_LENGTH) return PLACEHOLDER_DATA_URL;
  const comma = rest.indexOf(",");
  if (comma < 0) return value;
  if (budget && !budget.claim(rest.length)) return PLACEHOLDER_DATA_URL;
  const text = decodePayload(rest.slice(0, comma), rest.slice(comma + 1));
  if (text === null) return EMPTY_SVG_DATA_URL;
  const clean = sanitizeSvgMarkup(text);
  if (clean === "") return EMPTY_SVG_DATA_URL;
  return fitsOneByte(clean) ? `data:image/svg+xml;base64,${btoa(clean)}` : `data:image/svg+xml,${encodeURIComponent(clean)}`;
}

/**
 * Passes an element's image source fields through `sanitizeSvgDataUrl`.
 * Answers the element itself when nothing changed (so unchanged elements keep
 * their identity), else one copy holding every changed field.
 */
export function applyDataSrcPolicy<T>(element: T, budget?: SanitizeBudget): T {
  if (typeof element !== "object" || element === null) return element;
  const fields = element as Record<string, unknown>;
  let copy: Record<string, unknown> | null = null;
  for (const field of SOURCE_FIELDS) {
    const value = fields[field];
    if (typeof value !== "string") continue;
    const next = sanitizeSvgDataUrl(value, budget);
    if (next === value) continue;
    copy ??= { ...fields };
    copy[field] = next;
  }
  return (copy ?? element) as T;
}
