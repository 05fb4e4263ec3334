// Image import: the upload step and the ways pictures reach it. The shell
// loads this entry eagerly, so it stays small: the upload step, the SVG
// sanitizer and the import paths load with their first use (or with the
// board page, which imports them directly).
import type { ImportContext, PathFile } from "./importPaths";

export { isSupportedImageFile, ACCEPTED_IMAGE_TYPES, MAX_IMAGE_BYTES, IMAGE_DIALOG_EXTENSIONS } from "./fileTypes";
export { validateImageUrl, type UrlCheck } from "./validateImageUrl";
export { installImageImport, activeImageImport } from "./activeImport";
export * from "./errors";
export type { ImportContext, PathFile } from "./importPaths";
export type { FileDialog } from "./session";
export type { ImageUploader, UploaderStore } from "./uploader";
export type { ImageBackend } from "./imageBackend";

/**
 * Imports picked or pasted files into the open board. Without a position they
 * are the toolbar's chosen files (staggered creation points, one summary);
 * with one they are pasted pictures (placed there 30 board units apart
 * diagonally, failures shown one by one, and the promise rejects when any
 * picture failed).
 */
export async function importImageFiles(files: File[], options?: { position?: { x: number; y: number } }): Promise<void> {
  return (await import("./session")).importImageFiles(files, options);
}

/** The file dialogs' import of chosen paths (see importPaths). */
export async function uploadImageFiles(
  ctx: ImportContext,
  files: readonly PathFile[],
  positionFor: (index: number, file: PathFile) => { x: number; y: number } | null | undefined,
  options?: { batchFit?: boolean },
): Promise<void> {
  return (await import("./importPaths")).uploadImageFiles(ctx, files, positionFor, options);
}

export async function sanitizeSvgBlob(file: Blob): Promise<Blob> {
  return (await import("./svgSanitize")).sanitizeSvgBlob(file);
}
