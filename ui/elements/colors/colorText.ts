/**
 * Colour strings: the hex rule and its normal form, CSS colour acceptance,
 * luminance-based text and outline colours, mixing, and reading colour text
 * (hex, rgb(a), hsl(a)) into a hex colour. Pure functions, no state.
 */

const HEX_COLOR = /^#([0-9A-Fa-f]{3}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$/;

/** "#" and 3, 6 or 8 hex digits in either case (four digits are not a hex colour). */
export function isHexColor(value: unknown): value is string {
  return typeof value === "string" && HEX_COLOR.test(value);
}

/** Lower case, three digits doubled to six; anything that is not a hex colour is left as it is. */
export function normalizeHexColor(value: string): string {
  if (!isHexColor(value)) return value;
  const digits = value.slice(1).toLowerCase();
  return "#" + (digits.length === 3 ? [...digits].map((d) => d + d).join("") : digits);
}

const CSS_FORMS = [
  /^rgba?\(\s*[-+\d.%\s,/]+\)$/i,
  /^hsla?\(\s*[-+\d.%\s,/a-z]+\)$/i,
  /^var\(\s*--[\w-]+\s*(,[^)]*)?\)$/,
];

/**
 * Whether a settings colour is acceptable: a hex colour, an rgb/hsl form, a
 * custom-property reference, or anything else the web view parses as a colour.
 */
export function isCssColor(value: unknown): value is string {
  if (typeof value !== "string") return false;
  const text = value.trim();
  if (text === "") return false;
  if (isHexColor(text) || CSS_FORMS.some((re) => re.test(text))) return true;
  if (typeof CSS !== "undefined" && typeof CSS.supports === "function") return CSS.supports("color", text);
  return false;
}

/** Red, green and blue of a hex colour (three digits doubled; alpha ignored), or null. */
export function hexChannels(color: string): [number, number, number] | null {
  if (!isHexColor(color)) return null;
  const d = normalizeHexColor(color).slice(1);
  return [parseInt(d.slice(0, 2), 16), parseInt(d.slice(2, 4), 16), parseInt(d.slice(4, 6), 16)];
}

const linear = (c: number) => {
  const v = c / 255;
  return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
};

function luminanceOf(channels: readonly [number, number, number]): number {
  return 0.2126 * linear(channels[0]) + 0.7152 * linear(channels[1]) + 0.0722 * linear(channels[2]);
}

/** Relative luminance of a hex colour (0 for text that is not one). */
export function relativeLuminance(color: string): number {
  const c = hexChannels(color);
  return c ? luminanceOf(c) : 0;
}

/**
 * The one contrast rule of the page: dark text or marks read on a colour whose
 * relative luminance is above 0.179 (where black and white contrast equally).
 * Text that is not a hex colour counts as black.
 */
export function isLightColor(color: string): boolean {
  return relativeLuminance(color) > 0.179;
}

/** "#000" on light colours, "#fff" on dark ones. */
export function contrastTextColor(color: string): "#000" | "#fff" {
  return isLightColor(color) ? "#000" : "#fff";
}

const hex2 = (n: number) => n.toString(16).padStart(2, "0");
const toHex = (c: readonly number[]) => "#" + c.map(hex2).join("");

function mixChannels(a: readonly [number, number, number], b: readonly [number, number, number], f: number): [number, number, number] {
  return [0, 1, 2].map((i) => Math.round(a[i]! + (b[i]! - a[i]!) * f)) as [number, number, number];
}

/** Colour A moved toward B by fraction f, each channel rounded; A unchanged when either is not hex. */
export function mixColors(a: string, b: string, f: number): string {
  const ca = hexChannels(a), cb = hexChannels(b);
  if (!ca || !cb) return a;
  return toHex(mixChannels(ca, cb, f));
}

const contrastRatio = (l1: number, l2: number) => (Math.max(l1, l2) + 0.05) / (Math.min(l1, l2) + 0.05);

/** A colour near the given one that stands out from it with a contrast ratio of at least 3. */
export function outlineColor(color: string): string {
  const c = hexChannels(color);
  const l = c ? luminanceOf(c) : 0;
  const target: [number, number, number] = isLightColor(color) ? [0, 0, 0] : [255, 255, 255];
  const targetHex = toHex(target);
  if (!c) return targetHex;
  for (let step = 1; step <= 256; step++) {
    const mix = mixChannels(c, target, step / 256);
    if (contrastRatio(luminanceOf(mix), l) >= 3) return toHex(mix);
  }
  return targetHex;
}

const PASTED_HEX = /^#([0-9a-fA-F]{3}|[0-9a-fA-F]{4}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/;
const RGB = /^rgba?\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*(?:,\s*([^,)]*?)\s*)?\)$/i;
const HSL = /^hsla?\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*%\s*,\s*(\d{1,3})\s*%\s*(?:,\s*([^,)]*?)\s*)?\)$/i;

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

function alphaHex(text: string | undefined): string {
  if (text === undefined) return "";
  const parsed = Number.parseFloat(text);
  return hex2(Math.round((Number.isNaN(parsed) ? 1 : clamp(parsed, 0, 1)) * 255));
}

function hslChannel(n: number, h: number, s: number, l: number): number {
  const k = (((30 * n + h) % 360) + 360) % 360;
  const t = clamp(Math.min(k - 90, 270 - k), -30, 30);
  const m = Math.min(l, 100 - l);
  // 255·(3000·l − s·m·t)/300000 rounded half up, kept in integers so halves are exact.
  const numerator = 255 * (3000 * l - s * m * t);
  return Math.floor((2 * numerator + 300_000) / 600_000);
}

/**
 * Colour text in hex (3, 4, 6 or 8 digits), rgb(a) or hsl(a) notation as a
 * lower-case hex colour ("#rrggbb" or "#rrggbbaa"); null for anything else.
 */
export function parsePastedColor(input: string): string | null {
  const text = input.trim();
  const hex = PASTED_HEX.exec(text);
  if (hex) {
    const digits = hex[1]!.toLowerCase();
    return "#" + (digits.length <= 4 ? [...digits].map((d) => d + d).join("") : digits);
  }
  const rgb = RGB.exec(text);
  if (rgb) {
    const channels = [rgb[1], rgb[2], rgb[3]].map((v) => clamp(Number(v), 0, 255));
    return toHex(channels) + alphaHex(rgb[4]);
  }
  const hsl = HSL.exec(text);
  if (hsl) {
    const h = Number(hsl[1]);
    const s = clamp(Number(hsl[2]), 0, 100);
    const l = clamp(Number(hsl[3]), 0, 100);
    return toHex([0, 8, 4].map((n) => hslChannel(n, h, s, l))) + alphaHex(hsl[4]);
  }
  return null;
}
