// Sanitizing of SVG files on their way to the image store. The core cleans
// stored SVG documents once more with its own allow-lists; this pass keeps
// scripts, handlers and outside references out of what the page itself holds.
import DOMPurify, { type Config } from "dompurify";
import { SvgTooLargeToSanitizeError } from "./errors";
import { dropEventHandlerAttributes } from "./eventHandlerAttributes";

/** Largest SVG file read at all: (262,144 − 64) × 3 / 4. */
export const MAX_SVG_FILE_BYTES = 196_560;
/** Largest estimated data-URL length of a sanitized SVG. */
export const MAX_SVG_DATA_URL_CHARS = 262_144;

const SVG_NAMESPACE = "http://www.w3.org/2000/svg";

const EVENT_HANDLERS = (
  "onclick ondblclick onmousedown onmouseup onmouseover onmouseout onmouseenter onmouseleave onmousemove oncontextmenu " +
  "onkeydown onkeypress onkeyup onfocus onblur onfocusin onfocusout onchange oninput onsubmit onreset onselect oninvalid " +
  "onload onerror onabort onloadstart onloadend onanimationstart onanimationend onanimationiteration ontransitionend " +
  "ontransitionstart ontransitionrun ontransitioncancel oncanplay oncanplaythrough ondurationchange onemptied onended " +
  "onloadeddata onloadedmetadata onpause onplay onplaying onprogress onratechange onseeked onseeking onstalled onsuspend " +
  "ontimeupdate onvolumechange onwaiting onscroll onresize onwheel oncopy oncut onpaste ondrag ondragend ondragenter " +
  "ondragleave ondragover ondragstart ondrop ontouchstart ontouchmove ontouchend ontouchcancel onpointerdown onpointerup " +
  "onpointermove onpointerenter onpointerleave onpointerover onpointerout onpointercancel"
).split(" ");

const CONFIG: Config = {
  USE_PROFILES: { svg: true, svgFilters: true },
  NAMESPACE: SVG_NAMESPACE,
  ADD_TAGS: (
    "svg g path rect circle ellipse line polyline polygon text tspan textPath defs use symbol clipPath mask pattern image " +
    "linearGradient radialGradient stop filter feBlend feColorMatrix feComponentTransfer feComposite feConvolveMatrix " +
    "feDiffuseLighting feDisplacementMap feFlood feGaussianBlur feImage feMerge feMergeNode feMorphology feOffset " +
    "feSpecularLighting feTile feTurbulence title desc metadata"
  ).split(" "),
  ALLOWED_URI_REGEXP: /^(?:#|[^:]*$)/,
  FORBID_TAGS: ["foreignObject", "iframe", "object", "embed", "script"],
  FORBID_ATTR: ["style", ...EVENT_HANDLERS],
  ADD_ATTR: (
    "viewBox xmlns xmlns:xlink width height x y rx ry cx cy r d fill stroke stroke-width stroke-linecap stroke-linejoin " +
    "stroke-dasharray stroke-dashoffset transform opacity fill-opacity stroke-opacity points x1 y1 x2 y2 offset stop-color " +
    "stop-opacity gradientUnits gradientTransform spreadMethod preserveAspectRatio xlink:href href id class clip-path mask " +
    "filter font-family font-size font-weight text-anchor dominant-baseline alignment-baseline"
  ).split(" "),
  RETURN_TRUSTED_TYPE: false,
};

let purifier: ReturnType<typeof DOMPurify> | null = null;

export function sanitizeSvgMarkup(text: string): string {
  if (text === "") return "";
  purifier ??= DOMPurify(window);
  return purifier.sanitize(dropEventHandlerAttributes(text), CONFIG) as string;
}

/** A new image/svg+xml blob of the sanitized text; oversized input is refused unread. */
export async function sanitizeSvgBlob(file: Blob): Promise<Blob> {
  if (file.size > MAX_SVG_FILE_BYTES) throw new SvgTooLargeToSanitizeError(file.size, MAX_SVG_FILE_BYTES);
  const clean = sanitizeSvgMarkup(await file.text());
  const bytes = new TextEncoder().encode(clean).length;
  const estimate = Math.ceil((bytes * 4) / 3) + 64;
  if (estimate > MAX_SVG_DATA_URL_CHARS) throw new SvgTooLargeToSanitizeError(estimate, MAX_SVG_DATA_URL_CHARS);
  return new Blob([clean], { type: "image/svg+xml" });
}
