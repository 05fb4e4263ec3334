import { afterEach, describe, expect, it, vi } from "vitest";
import {
  applyDataSrcPolicy,
  createSanitizeBudget,
  EMPTY_SVG_DATA_URL,
  MAX_SVG_DATA_URL_LENGTH,
  PLACEHOLDER_DATA_URL,
  sanitizeSvgDataUrl,
} from "./dataSrcPolicy";

const SVG_NS = 'xmlns="http://www.w3.org/2000/svg"';
const base64Url = (svg: string) => `data:image/svg+xml;base64,${btoa(svg)}`;
const decoded = (url: string) => (url.includes(";base64,") ? atob(url.slice(url.indexOf(",") + 1)) : decodeURIComponent(url.slice(url.indexOf(",") + 1)));

/** An SVG data URL of exactly `length` characters (base64 without padding). */
function svgUrlOfLength(length: number): string {
  const prefix = "data:image/svg+xml;base64,";
  const head = `<svg ${SVG_NS}><rect width="4" height="4"/><desc>`;
  const tail = "</desc></svg>";
  const payloadChars = length - prefix.length;
  // base64 without padding turns n bytes into ceil(4n / 3) characters.
  const bytes = Math.floor((payloadChars * 3) / 4);
  const text = head + "a".repeat(bytes - head.length - tail.length) + tail;
  const url = prefix + btoa(text).replace(/=+$/, "");
  expect(url.length).toBe(length);
  return url;
}

const hostile =
  `<svg ${SVG_NS} onclick="window.__ran = 1">` +
  `<script>window.__ran = 2</script>` +
  `<rect width="10" height="10" style="fill: url(https://evil.example/x)"/>` +
  `<a href="https://evil.example/"><circle r="3"/></a>` +
  `</svg>`;

afterEach(() => vi.restoreAllMocks());

describe("sanitizeSvgDataUrl", () => {
  it("removes scripts, handlers, styles and outside addresses and answers a base64 SVG data URL", () => {
    const out = sanitizeSvgDataUrl(base64Url(hostile)) as string;
    expect(out.startsWith("data:image/svg+xml;base64,")).toBe(true);
    const text = decoded(out);
    expect(text).toContain("<rect");
    expect(text).toContain("<circle");
    expect(text).not.toMatch(/script|onclick|style|https:/);
  });

  it("reads a percent-encoded payload after leading spaces and answers it as base64", () => {
    const out = sanitizeSvgDataUrl(` data:image/svg+xml;utf8,${encodeURIComponent(`<svg ${SVG_NS} onload="x()"><rect width="1" height="1"/></svg>`)}`) as string;
    expect(out.startsWith("data:image/svg+xml;base64,")).toBe(true);
    expect(decoded(out)).toMatch(/^<svg[^>]*><rect width="1" height="1"/);
    expect(decoded(out)).not.toContain("onload");
  });

  it("keeps text outside one byte per character by percent-encoding it", () => {
    const out = sanitizeSvgDataUrl(`data:image/svg+xml,${encodeURIComponent(`<svg ${SVG_NS}><text>a → b</text></svg>`)}`) as string;
    expect(out.startsWith("data:image/svg+xml,")).toBe(true);
    expect(decoded(out)).toContain("a → b");
  });

  it.each<[string, unknown, unknown]>([
    ["a PNG data URL", `data:image/png;base64,${"A".repeat(300_000)}`, "same"],
    ["a file name", "0b8e.png", "same"],
    ["a cloud path", "user/0b8e.webp", "same"],
    ["an https address", "https://example.com/a.svg", "same"],
    ["a number", 7, "same"],
    ["an SVG data URL without a comma", "data:image/svg+xml;base64", "same"],
    ["invalid base64", "data:image/svg+xml;base64,@@@", EMPTY_SVG_DATA_URL],
    ["a malformed percent escape", "data:image/svg+xml,%E0%A4%A", EMPTY_SVG_DATA_URL],
    ["an SVG that sanitizes to nothing", base64Url("<script>x()</script>"), EMPTY_SVG_DATA_URL],
    ["a header in other case and spaces", `DATA: Image/SVG+XML ;base64,${btoa("<script/>")}`, EMPTY_SVG_DATA_URL],
  ])("%s", (_, value, expected) => {
    expect(sanitizeSvgDataUrl(value)).toBe(expected === "same" ? value : expected);
  });

  it("sanitizes an SVG data URL of the longest length and replaces a longer one with the placeholder", () => {
    expect(sanitizeSvgDataUrl(svgUrlOfLength(MAX_SVG_DATA_URL_LENGTH))).not.toBe(PLACEHOLDER_DATA_URL);
    expect(sanitizeSvgDataUrl(svgUrlOfLength(MAX_SVG_DATA_URL_LENGTH + 1))).toBe(PLACEHOLDER_DATA_URL);
    expect(PLACEHOLDER_DATA_URL).toHaveLength(118);
  });
});

describe("sanitize budget", () => {
  it("refuses a claim past the limit without spending, so a shorter one may still pass", () => {
    const budget = createSanitizeBudget(10);
    expect([budget.claim(6), budget.claim(5), budget.claim(4)]).toEqual([true, false, true]);
    expect({ spent: budget.spent, refused: budget.refused, exceeded: budget.exceeded }).toEqual({ spent: 10, refused: 1, exceeded: true });
  });
});

describe("applyDataSrcPolicy", () => {
  it("keeps an element without SVG data URLs as it is and copies one whose sources change", () => {
    const plain = { id: "a", type: "image", src: "a.png", thumbnailSrc: "a_thumb.webp" };
    expect(applyDataSrcPolicy(plain)).toBe(plain);
    const link = { id: "l", type: "link", previewImageSrc: base64Url(hostile), originalSrc: "x.png" };
    const out = applyDataSrcPolicy(link);
    expect(out).not.toBe(link);
    expect(out.originalSrc).toBe("x.png");
    expect(decoded(out.previewImageSrc)).not.toContain("script");
    expect(link.previewImageSrc).toBe(base64Url(hostile));
  });
});
