// The entry points through which the toolbar, the clipboard paste, the drop
// and the file dialogs reach the open board's import context.
import { createLogger } from "@/app/platform/logger";
import { importChosenFiles, importDroppedFileList, importDroppedPaths, importFilesAt, uploadImageFiles, type PathFile } from "./importPaths";
import { IMAGE_DIALOG_EXTENSIONS } from "./fileTypes";
import { activeImageImport } from "./activeImport";

const log = createLogger();

let dropInProgress = false;

/**
 * Imports picked or pasted files. Without a position they are the toolbar's
 * chosen files: filtered by name, placed at the board's staggered creation
 * points and reported in one summary. With a position they are pasted
 * pictures: placed there, 30 board units apart diagonally, each failure shown
 * by the upload step, and the promise rejects when any failed.
 */
export async function importImageFiles(files: File[], options: { position?: { x: number; y: number } } = {}): Promise<void> {
  const ctx = activeImageImport();
  if (!ctx) return;
  if (options.position) await importFilesAt(ctx, files, options.position);
  else await importChosenFiles(ctx, files);
}

/** A drop of paths on the window; a drop during a running drop is ignored. */
export async function importDroppedFiles(paths: readonly string[], position?: { x: number; y: number }): Promise<void> {
  const ctx = activeImageImport();
  if (!ctx || dropInProgress || paths.length === 0) return;
  dropInProgress = true;
  try {
    await importDroppedPaths(ctx, paths, position);
  } finally {
    dropInProgress = false;
  }
}

/** Page files dropped at a board point; shares the one-drop-at-a-time rule. */
export async function importDroppedPageFiles(files: readonly File[], point: { x: number; y: number }): Promise<void> {
  const ctx = activeImageImport();
  if (!ctx || dropInProgress || files.length === 0) return;
  dropInProgress = true;
  try {
    await importDroppedFileList(ctx, files, point);
  } finally {
    dropInProgress = false;
  }
}

export interface FileDialog {
  open(options: { multiple: boolean; filters: Array<{ name: string; extensions: string[] }> }): Promise<string[] | null>;
}

let dialogOpen = false;

/**
 * Opens the file dialog and imports the chosen pictures at `point` (the
 * double-clicked spot, or the view centre from the empty-board prompt). While
 * one dialog is open, further requests are ignored.
 */
export async function pickAndImportImages(dialog: FileDialog, point?: { x: number; y: number }): Promise<void> {
  const ctx = activeImageImport();
  if (!ctx || dialogOpen) return;
  dialogOpen = true;
  try {
    const chosen = await dialog.open({ multiple: true, filters: [{ name: "Images", extensions: [...IMAGE_DIALOG_EXTENSIONS] }] });
    if (!chosen || chosen.length === 0) return;
    const at = point ?? { x: ctx.viewport().panX, y: ctx.viewport().panY };
    await uploadImageFiles(ctx, chosen as PathFile[], () => at, { batchFit: true });
  } catch (error) {
    log.error("Failed to open file picker:", error);
  } finally {
    dialogOpen = false;
  }
}
