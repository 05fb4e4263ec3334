import { afterEach, describe, expect, it, vi } from "vitest";
import type { ElementOf } from "@/elements/schema";
import {
  acceptPreviewDataUrl, formFromLink, isAllowedLinkUrl, linkFieldsFrom, previewSourceOf, readPreviewFile, validateLinkForm, LINK_MESSAGES, type LinkForm,
} from "./linkRules";
import { followLinkElement, linkDestination, setLinkFollowDeps } from "./followLink";
import { LINK_PREVIEW_ICONS } from "./linkIcons";

const link = (patch: Partial<ElementOf<"link">> = {}): ElementOf<"link"> => ({
  id: "l1", type: "link", x: 0, y: 0, width: 300, height: 100, rotation: 0, zIndex: 1, linkType: "board", label: "New Link", ...patch,
});
const form = (patch: Partial<LinkForm> = {}): LinkForm => ({ ...formFromLink(link()), ...patch });

describe("link addresses", () => {
  it.each([
    ["https://example.com/a?b#c", true],
    ["  http://example.com  ", true],
    ["mailto:team@example.com", true],
    ["ftp://example.com/file", false],
    ["javascript:alert(1)", false],
    ["file:///etc/passwd", false],
    ["data:text/html,hi", false],
    ["example.com", false],
    ["", false],
    ["   ", false],
  ])("%j allowed: %s", (url, allowed) => {
    expect(isAllowedLinkUrl(url)).toBe(allowed);
  });
});

describe("link dialog checks and saved fields", () => {
  it.each<[string, Partial<LinkForm>, ReturnType<typeof validateLinkForm>]>([
    ["blank label", { label: "   ", targetBoardId: "b2" }, { label: LINK_MESSAGES.labelRequired }],
    ["board link without target", {}, { target: LINK_MESSAGES.targetRequired }],
    ["web link without address", { linkType: "url" }, { url: LINK_MESSAGES.urlRequired }],
    ["web link with an ftp address", { linkType: "url", url: "ftp://example.com/x" }, { url: LINK_MESSAGES.urlInvalid }],
    ["web link with a mail address", { linkType: "url", url: "mailto:a@example.com" }, {}],
  ])("%s", (_name, patch, errors) => {
    expect(validateLinkForm(form(patch))).toEqual(errors);
  });

  it("asks for a valid URL with an example secure address", () => {
    expect(LINK_MESSAGES.urlInvalid).toMatch(/valid URL.*https:\/\//);
  });

  it("stores a trimmed label and only the fields of the chosen type", () => {
    expect(linkFieldsFrom(form({ label: "  Spec  ", targetBoardId: "b2", url: "https://kept-in-dialog.example" }))).toEqual({
      linkType: "board", label: "Spec", targetBoardId: "b2", url: undefined, previewImageSrc: undefined,
    });
    expect(linkFieldsFrom(form({ linkType: "url", url: " https://example.com ", targetBoardId: "b2" }))).toMatchObject({ url: "https://example.com", targetBoardId: undefined });
    expect(Array.from(linkFieldsFrom(form({ label: "x".repeat(1_200) })).label)).toHaveLength(1_000);
  });

  it.each<[Partial<LinkForm>, string | undefined]>([
    [{ previewType: "icon", iconId: "palette" }, "icon:palette"],
    [{ previewType: "icon", iconId: null }, undefined],
    [{ previewType: "upload", uploadSrc: "data:image/png;base64,AAAA" }, "data:image/png;base64,AAAA"],
    [{ previewType: "none", iconId: "palette" }, undefined],
  ])("preview %j is stored as %s", (patch, stored) => {
    expect(linkFieldsFrom(form(patch)).previewImageSrc).toBe(stored);
  });

  it.each([
    ["icon:star", { type: "icon", iconId: "star" }],
    ["icon:unknown", { type: "none" }],
    ["data:image/png;base64,AA", { type: "upload", src: "data:image/png;base64,AA" }],
    ["asset://localhost/x.png", { type: "upload", src: "asset://localhost/x.png" }],
    ["https://example.com/x.png", { type: "none" }],
    [undefined, { type: "none" }],
  ])("preview source %j reads as %j", (src, expected) => {
    expect(previewSourceOf(src)).toEqual(expected);
  });

  it("offers the 43 preview icons with distinct ids", () => {
    expect(LINK_PREVIEW_ICONS).toHaveLength(43);
    expect(new Set(LINK_PREVIEW_ICONS.map((i) => i.id)).size).toBe(43);
    expect(LINK_PREVIEW_ICONS[0]).toMatchObject({ id: "paintBrush", name: "Paint Brush" });
  });
});

describe("preview pictures", () => {
  const blob = (size: number) => ({ size }) as Blob;

  it("refuses a file over 512,000 bytes before reading it", async () => {
    const read = vi.fn();
    expect(await readPreviewFile(blob(600_000), read)).toEqual({ problem: { title: "Image too large", message: "File is 586KB. Maximum allowed size is 500KB." } });
    expect(read).not.toHaveBeenCalled();
  });

  it.each([
    ["data:image/png;base64,iVBORw0KGgo=", true],
    ["data:image/jpg;base64,AAAA", true],
    ["data:image/bmp;base64,AAAA", false],
    ["data:image/png,rawtext", false],
    ["data:text/html;base64,PGI+", false],
  ])("%s accepted: %s", async (dataUrl, ok) => {
    const result = await readPreviewFile(blob(10), async () => dataUrl);
    expect("src" in result).toBe(ok);
    if (!ok) expect(result).toEqual({ problem: { title: "Invalid image format", message: "Supported formats: PNG, JPEG, GIF, WebP, SVG." } });
  });

  it("reports a failed read", async () => {
    const result = await readPreviewFile(blob(10), async () => Promise.reject(new Error("io")));
    expect(result).toMatchObject({ problem: { title: "Failed to read image" } });
  });

  it("strips scripts and handlers from an SVG picture", () => {
    const svg = '<svg xmlns="http://www.w3.org/2000/svg" onload="alert(1)"><script>alert(2)</script><circle r="4"/></svg>';
    const result = acceptPreviewDataUrl(`data:image/svg+xml;base64,${btoa(svg)}`);
    expect("src" in result).toBe(true);
    const cleaned = atob((result as { src: string }).src.split(",")[1]!);
    expect(cleaned).toContain("<circle");
    expect(cleaned).not.toMatch(/script|onload/);
  });
});

describe("following links", () => {
  afterEach(() => vi.restoreAllMocks());

  it.each<[Partial<ElementOf<"link">>, ReturnType<typeof linkDestination>]>([
    [{ targetBoardId: "b2" }, { board: "b2" }],
    [{}, null],
    [{ linkType: "url", url: "https://example.com" }, { url: "https://example.com" }],
    [{ linkType: "url" }, null],
    [{ linkType: "url", url: "ftp://example.com" }, null],
  ])("%j leads to %j", (patch, destination) => {
    expect(linkDestination(link(patch))).toEqual(destination);
  });

  it("opens boards and addresses through their adapters and logs failures", async () => {
    const openBoard = vi.fn(async () => {});
    const openUrl = vi.fn(async () => Promise.reject(new Error("no browser")));
    setLinkFollowDeps({ openBoard, url: { openUrl } });
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    await followLinkElement(link({ targetBoardId: "b2" }));
    await followLinkElement(link({ linkType: "url", url: "https://example.com" }));
    await followLinkElement(link({ linkType: "url", url: "javascript:alert(1)" }));
    expect(openBoard).toHaveBeenCalledWith("b2");
    expect(openUrl).toHaveBeenCalledTimes(1);
    expect(errors.mock.calls.some((c) => c.map(String).join(" ").includes("Failed to open URL:"))).toBe(true);
  });
});

describe("uploaded preview pictures on the canvas", () => {
  it("hands the link renderer the link's own picture when the board's image map lacks it", async () => {
    const { elementRenderers } = await import("@/canvas/render/elementRenderers");
    const { drawLinkWithPreview } = await import("./previewPictures");
    const seen: Array<unknown> = [];
    const original = elementRenderers.link;
    (elementRenderers as Record<string, unknown>).link = (_ctx: unknown, el: ElementOf<"link">, dc: { images: { get(src: string): unknown } }) => {
      seen.push(dc.images.get(el.previewImageSrc ?? ""));
    };
    try {
      const dc = { images: { get: () => undefined } };
      const draw = drawLinkWithPreview as unknown as (ctx: unknown, el: ElementOf<"link">, dc: unknown) => void;
      draw({}, link({ previewImageSrc: "data:image/png;base64,iVBORw0KGgo=" }), dc);
      draw({}, link({ previewImageSrc: "icon:star" }), dc);
      expect(seen[0]).toBeInstanceOf(HTMLImageElement);
      expect((seen[0] as HTMLImageElement).src).toBe("data:image/png;base64,iVBORw0KGgo=");
      expect(seen[1]).toBeUndefined();
    } finally {
      (elementRenderers as Record<string, unknown>).link = original;
    }
  });
});
