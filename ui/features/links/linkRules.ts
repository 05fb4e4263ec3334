/**
 * The link dialog's checks and the link preview's forms.
 */
import { sanitizeSvgDataUrl } from "@/images/sources/dataSrcPolicy";
import { isAllowedLinkUrl } from "@/elements/schema";
import { clampText, TEXT_LIMITS } from "@/elements/reconstruct";
import type { ElementOf } from "@/elements/schema";
import { findLinkPreviewIcon } from "./linkIcons";

export { isAllowedLinkUrl };

export const EXAMPLE_URL = "https://example.com";
export const LINK_MESSAGES = {
  labelRequired: "Label is required",
  urlRequired: "URL is required",
  urlInvalid: `Please enter a valid URL (e.g., ${EXAMPLE_URL})`,
  targetRequired: "Please select a target board",
} as const;

export type LinkType = "board" | "url";
export type PreviewType = "none" | "icon" | "upload";

export interface LinkForm {
  linkType: LinkType;
  label: string;
  url: string;
  targetBoardId: string;
  previewType: PreviewType;
  iconId: string | null;
  uploadSrc: string | null;
}

export interface LinkFormErrors {
  label?: string;
  url?: string;
  target?: string;
}

export function validateLinkForm(form: LinkForm): LinkFormErrors {
  const errors: LinkFormErrors = {};
  if (form.label.trim() === "") errors.label = LINK_MESSAGES.labelRequired;
  if (form.linkType === "url") {
    if (form.url.trim() === "") errors.url = LINK_MESSAGES.urlRequired;
    else if (!isAllowedLinkUrl(form.url)) errors.url = LINK_MESSAGES.urlInvalid;
  } else if (!form.targetBoardId) {
    errors.target = LINK_MESSAGES.targetRequired;
  }
  return errors;
}

export type LinkFields = Pick<ElementOf<"link">, "linkType" | "label"> & Partial<Pick<ElementOf<"link">, "targetBoardId" | "url" | "previewImageSrc">>;

/** The values the dialog stores on the link (absent fields are removed). */
export function linkFieldsFrom(form: LinkForm): LinkFields {
  const previewImageSrc =
    form.previewType === "icon" && form.iconId ? `icon:${form.iconId}` : form.previewType === "upload" && form.uploadSrc ? form.uploadSrc : undefined;
  return {
    linkType: form.linkType,
    label: clampText(form.label.trim(), TEXT_LIMITS.title),
    url: form.linkType === "url" ? form.url.trim() : undefined,
    targetBoardId: form.linkType === "board" ? form.targetBoardId : undefined,
    previewImageSrc,
  };
}

export type PreviewSource = { type: "icon"; iconId: string } | { type: "upload"; src: string } | { type: "none" };

export function previewSourceOf(src: string | undefined | null): PreviewSource {
  if (!src) return { type: "none" };
  if (src.startsWith("icon:")) {
    const id = src.slice("icon:".length);
    return findLinkPreviewIcon(id) ? { type: "icon", iconId: id } : { type: "none" };
  }
  if (src.startsWith("data:") || src.startsWith("asset://")) return { type: "upload", src };
  return { type: "none" };
}

/** The dialog's starting values for a link. */
export function formFromLink(link: ElementOf<"link">): LinkForm {
  const preview = previewSourceOf(link.previewImageSrc);
  return {
    linkType: link.linkType,
    label: link.label,
    url: link.url ?? "",
    targetBoardId: link.targetBoardId ?? "",
    previewType: preview.type,
    iconId: preview.type === "icon" ? preview.iconId : null,
    uploadSrc: preview.type === "upload" ? preview.src : null,
  };
}

/* ---- uploaded preview pictures ------------------------------------------------ */

export const MAX_PREVIEW_BYTES = 512_000;
/** The limit as the message names it. */
const MAX_PREVIEW_KB = 500;
const PREVIEW_DATA_URL = /^data:image\/(png|jpeg|jpg|gif|webp|svg\+xml);base64,[A-Za-z0-9+/]+=*$/;

export interface PreviewProblem {
  title: string;
  message: string;
}

export const PREVIEW_PROBLEMS = {
  tooLarge: (bytes: number): PreviewProblem => ({
    title: "Image too large",
    message: `File is ${Math.round(bytes / 1024)}KB. Maximum allowed size is ${MAX_PREVIEW_KB}KB.`,
  }),
  invalidFormat: { title: "Invalid image format", message: "Supported formats: PNG, JPEG, GIF, WebP, SVG." } as PreviewProblem,
  readFailed: { title: "Failed to read image", message: "Unable to read the image file. Please try again or choose a different file." } as PreviewProblem,
};

/** Checks a read data URL; answers the picture to store or the problem to report. */
export function acceptPreviewDataUrl(dataUrl: string): { src: string } | { problem: PreviewProblem } {
  if (!PREVIEW_DATA_URL.test(dataUrl)) return { problem: PREVIEW_PROBLEMS.invalidFormat };
  return { src: sanitizeSvgDataUrl(dataUrl) as string };
}

function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === "string" ? resolve(reader.result) : reject(new Error("no data")));
    reader.onerror = () => reject(reader.error ?? new Error("read failed"));
    reader.readAsDataURL(file);
  });
}

/** Reads a chosen preview file: the picture, or the problem to report. */
export async function readPreviewFile(file: Blob, read: (file: Blob) => Promise<string> = readAsDataUrl): Promise<{ src: string } | { problem: PreviewProblem }> {
  if (file.size > MAX_PREVIEW_BYTES) return { problem: PREVIEW_PROBLEMS.tooLarge(file.size) };
  let dataUrl: string;
  try {
    dataUrl = await read(file);
  } catch {
    return { problem: PREVIEW_PROBLEMS.readFailed };
  }
  return acceptPreviewDataUrl(dataUrl);
}
