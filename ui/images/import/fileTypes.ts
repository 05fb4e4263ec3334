// Which file names the image import takes, and the MIME type each one gets.
export const MAX_IMAGE_BYTES = 52_428_800;

// A map, so that names such as "x.constructor" find nothing inherited.
const EXTENSION_TYPES: ReadonlyMap<string, string> = new Map([
  ["jpg", "image/jpeg"],
  ["jpeg", "image/jpeg"],
  ["png", "image/png"],
  ["gif", "image/gif"],
  ["bmp", "image/bmp"],
  ["webp", "image/webp"],
  ["svg", "image/svg+xml"],
]);

/**
 * The MIME types the upload step stores, in the order its refusal lists them.
 * BMP is among them because every import path offers .bmp files and the core
 * stores them; refusing them at the last step would turn an offered file into
 * a failure.
 */
export const ACCEPTED_IMAGE_TYPES = ["image/jpeg", "image/png", "image/gif", "image/webp", "image/svg+xml", "image/bmp"] as const;

export const SUPPORTED_TYPES_TEXT = "Only image files are supported (.jpg, .jpeg, .png, .gif, .bmp, .webp, .svg).";

/** The file dialogs' "Images" filter. */
export const IMAGE_DIALOG_EXTENSIONS = ["png", "jpg", "jpeg", "gif", "webp", "bmp", "svg"] as const;

function lastExtension(name: string): string | null {
  const dot = name.lastIndexOf(".");
  return dot < 0 ? null : name.slice(dot + 1).toLowerCase();
}

/** The MIME type of an image file by its extension (any case), or "" outside the table. */
export function mimeTypeForName(name: string): string {
  const ext = lastExtension(name);
  return (ext !== null && EXTENSION_TYPES.get(ext)) || "";
}

export function isSupportedImageFile(name: string): boolean {
  return mimeTypeForName(name) !== "";
}

/** The type by extension; names outside the table count as PNG. */
export function imageTypeForName(name: string): string {
  return mimeTypeForName(name) || "image/png";
}

/** The label a skipped file contributes to "Selected: …": its last extension with a dot, or "unknown". */
export function skippedExtensionLabel(name: string): string {
  const ext = lastExtension(name);
  return ext === null || ext === "" ? "unknown" : `.${ext}`;
}

export function isSvgFileName(name: string): boolean {
  return name !== "" && name.toLowerCase().endsWith(".svg");
}

const URL_LIKE = /^(?:https?|ftps?|file|blob):/i;

/** The name of a file handed over as a path: the given name trimmed, else the path without its query or fragment. */
export function nameOfPath(path: string, givenName?: string): string {
  const trimmed = givenName?.trim();
  if (trimmed) return trimmed;
  if (!URL_LIKE.test(path)) return path;
  const cut = path.search(/[?#]/);
  return cut < 0 ? path : path.slice(0, cut);
}

export type DropPathClass = "remote" | "fileLink" | "local";

const SCHEME = /^([a-z][a-z0-9+.-]*):/i;
const REMOTE_SCHEMES = new Set(["http", "https", "ftp", "ftps", "data"]);

export function classifyDropPath(path: string): DropPathClass {
  const scheme = SCHEME.exec(path)?.[1]?.toLowerCase();
  if (scheme === undefined) return "local";
  if (REMOTE_SCHEMES.has(scheme)) return "remote";
  return scheme === "file" ? "fileLink" : "local";
}

/** Splits names into accepted ones and the skipped labels, each label once in first-seen order. */
export function splitByName<T>(items: readonly T[], nameOf: (item: T) => string): { accepted: T[]; skipped: number; labels: string[] } {
  const accepted: T[] = [];
  const labels: string[] = [];
  let skipped = 0;
  for (const item of items) {
    const name = nameOf(item);
    if (isSupportedImageFile(name)) {
      accepted.push(item);
      continue;
    }
    skipped += 1;
    const label = skippedExtensionLabel(name);
    if (!labels.includes(label)) labels.push(label);
  }
  return { accepted, skipped, labels };
}
