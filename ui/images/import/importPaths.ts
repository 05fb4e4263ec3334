// How pictures reach the upload step: a file dialog's paths, the toolbar's
// chosen files, files at a given point (paste, a drop of page files) and a
// drop of paths on the window. Each path names, filters, places and orders its
// pictures, uploads them one after another and reports the batch once.
import { createLogger } from "@/app/platform/logger";
import { classifyDropPath, imageTypeForName, isSvgFileName, nameOfPath, splitByName, SUPPORTED_TYPES_TEXT } from "./fileTypes";
import { sanitizeSvgBlob } from "./svgSanitize";
import { createBatchImportNotifier, type BatchExtra, type BatchToaster } from "./batchNotifier";
import { startBatchFit, type BatchFit } from "./batchFit";
import type { ReportFailure, UploadPlacement } from "./uploader";
import type { SizingViewport } from "./initialSize";

const log = createLogger();

export const PLACEMENT_STEP = 30;

export interface ImportNotifications extends BatchToaster {
  warning(title: string, message?: string): unknown;
  error(title: string, message?: string): unknown;
}

export interface ImportContext {
  uploadImage(file: Blob, x: number, y: number, reportFailure?: ReportFailure, placement?: UploadPlacement): Promise<void>;
  notifications: ImportNotifications;
  readOnly(): boolean;
  readFile(path: string): Promise<Uint8Array>;
  viewport(): { zoom: number; panX: number; panY: number };
  /** The view new pictures are sized for, read once per batch. */
  sizingViewport(): SizingViewport;
  /** The board's staggered creation point for the next new element. */
  creationPosition(): { x: number; y: number };
  batchFit?: BatchFit;
  windowSize(): { width: number; height: number };
  /** The PureRef board import, given a dropped ".pur" file's bytes and name. */
  importPureRef?: (bytes: Uint8Array, name: string) => Promise<unknown>;
}

export type PathFile = string | { path: string; name?: string };

const VIEW_ONLY_MESSAGE = "You have view-only access to this shared board, so the selected images were not added. Ask the board owner for edit access.";

export function warnViewOnly(ctx: ImportContext): void {
  ctx.notifications.warning("View-Only Board", VIEW_ONLY_MESSAGE);
}

const pathOf = (f: PathFile) => (typeof f === "string" ? f : f.path);
const nameOf = (f: PathFile) => (typeof f === "string" ? nameOfPath(f) : nameOfPath(f.path, f.name));

/** Reads a path's bytes as a typed picture, an SVG name sanitized first. */
async function readPicture(ctx: ImportContext, path: string, name: string): Promise<Blob> {
  const bytes = await ctx.readFile(path);
  const blob = new Blob([bytes as BlobPart], { type: imageTypeForName(name) });
  return isSvgFileName(name) ? sanitizeSvgBlob(blob) : blob;
}

interface BatchPlan<T> {
  items: readonly T[];
  /** The picture to upload: read, typed and (for an SVG name) sanitized. */
  load(item: T): Promise<Blob>;
  /** Where item i goes; null stops the batch (the rest count as failed). */
  place(index: number, item: T): { x: number; y: number } | null;
  /** The points are the pictures' centres (a drop) rather than their top-left corners. */
  centred?: boolean;
  extra: BatchExtra;
  fit: boolean;
  onFailure?(index: number, error: unknown): void;
}

/**
 * Uploads a batch strictly one picture after another and reports it once.
 * Every picture of the batch is sized for the view the batch started with:
 * the view may change while it runs (the empty-board prompt goes, the user
 * zooms), and pictures of one batch keep one size rule.
 */
async function runBatch<T>(ctx: ImportContext, plan: BatchPlan<T>): Promise<void> {
  const notifier = createBatchImportNotifier(plan.items.length, ctx.notifications);
  const endFit = startBatchFit(plan.fit ? ctx.batchFit : undefined);
  const placement: UploadPlacement = { centred: plan.centred === true, sizingViewport: ctx.sizingViewport() };
  let succeeded = 0;
  let index = 0;
  for (; index < plan.items.length; index += 1) {
    const item = plan.items[index]!;
    try {
      const picture = await plan.load(item);
      const point = plan.place(index, item);
      if (!point) break;
      await ctx.uploadImage(picture, point.x, point.y, notifier.noteFailureReason, placement);
      succeeded += 1;
      notifier.succeeded();
    } catch (error) {
      plan.onFailure?.(index, error);
      notifier.failed();
    }
  }
  for (; index < plan.items.length; index += 1) notifier.failed();
  notifier.finish(plan.extra);
  endFit(succeeded);
}

async function typedFile(file: File): Promise<Blob> {
  const typed = file.type ? file : new Blob([file], { type: imageTypeForName(file.name) });
  return isSvgFileName(file.name) ? sanitizeSvgBlob(typed) : typed;
}

/** The file dialogs' import: every accepted file goes where `positionFor` says; no answer stops the batch. */
export async function uploadImageFiles(
  ctx: ImportContext,
  files: readonly PathFile[],
  positionFor: (index: number, file: PathFile) => { x: number; y: number } | null | undefined,
  options: { batchFit?: boolean } = {},
): Promise<void> {
  if (ctx.readOnly()) return warnViewOnly(ctx);
  const { accepted, skipped, labels } = splitByName(files, nameOf);
  if (accepted.length === 0) {
    if (skipped > 0) ctx.notifications.warning("Invalid File Type", `${SUPPORTED_TYPES_TEXT} Selected: ${labels.join(", ")}`);
    return;
  }
  await runBatch(ctx, {
    items: accepted,
    load: (file) => readPicture(ctx, pathOf(file), nameOf(file)),
    place: (i, file) => positionFor(i, file) ?? null,
    extra: { skipped, skippedExtensions: labels },
    fit: options.batchFit === true,
  });
}

/** The toolbar's file input: staggered creation points, a summary even when nothing was accepted. */
export async function importChosenFiles(ctx: ImportContext, files: readonly File[]): Promise<void> {
  if (files.length === 0) return;
  if (ctx.readOnly()) return warnViewOnly(ctx);
  const { accepted, skipped, labels } = splitByName(files, (f) => f.name);
  await runBatch(ctx, {
    items: accepted,
    load: async (file) => file,
    place: () => ctx.creationPosition(),
    extra: { skipped, skippedExtensions: labels },
    fit: true,
    onFailure: (i, error) => log.error(`Failed to upload image ${i + 1}:`, error),
  });
}

/**
 * Pasted pictures, placed from a point 30 board units apart diagonally. Each
 * failure shows the upload step's own toast; there is no summary, and the
 * promise rejects when any picture failed so that the paste can say so too.
 */
export async function importFilesAt(ctx: ImportContext, files: readonly File[], origin: { x: number; y: number }): Promise<void> {
  if (files.length === 0 || ctx.readOnly()) return;
  const notifier = createBatchImportNotifier(files.length, ctx.notifications);
  const placement: UploadPlacement = { sizingViewport: ctx.sizingViewport() };
  let firstFailure: unknown = null;
  for (const [i, file] of files.entries()) {
    try {
      const picture = await typedFile(file);
      await ctx.uploadImage(picture, origin.x + PLACEMENT_STEP * i, origin.y + PLACEMENT_STEP * i, undefined, placement);
      notifier.succeeded();
    } catch (error) {
      firstFailure ??= error;
      notifier.failed();
    }
  }
  notifier.dismiss();
  if (firstFailure !== null) throw firstFailure instanceof Error ? firstFailure : new Error(String(firstFailure));
}

/**
 * Picture i of a drop is centred, at the size it is placed with, on the drop
 * point moved 30 board units further on both axes per picture.
 */
function dropCentre(origin: { x: number; y: number }, index: number) {
  const offset = PLACEMENT_STEP * index;
  return { x: origin.x + offset, y: origin.y + offset };
}

/** Page files dropped at a board point (a browser's own drop, where no shell reports paths). */
export async function importDroppedFileList(ctx: ImportContext, dropped: readonly File[], origin: { x: number; y: number }): Promise<void> {
  if (dropped.length === 0) return;
  if (ctx.readOnly()) return warnViewOnly(ctx);
  const pureRef = ctx.importPureRef ? dropped.filter((f) => isPureRefName(f.name)) : [];
  const files = dropped.filter((f) => !pureRef.includes(f));
  const readPureRef = () => importPureRefFiles(ctx, pureRef, async (f) => new Uint8Array(await f.arrayBuffer()), (f) => f.name);
  const { accepted, skipped, labels } = splitByName(files, (f) => f.name);
  if (accepted.length === 0) {
    if (skipped > 0) ctx.notifications.warning("Invalid File Type", `${SUPPORTED_TYPES_TEXT} Dropped: ${labels.join(", ")}`);
    await readPureRef();
    return;
  }
  await runBatch(ctx, {
    items: accepted,
    load: typedFile,
    place: (i) => dropCentre(origin, i),
    centred: true,
    extra: { skipped, skippedExtensions: labels },
    fit: true,
  });
  await readPureRef();
}

/** The board point under a window position (the shell reports positions in window pixels). */
export function dropPoint(ctx: ImportContext, position: { x: number; y: number }): { x: number; y: number } {
  const { zoom, panX, panY } = ctx.viewport();
  const { width, height } = ctx.windowSize();
  return { x: (position.x - width / 2) / zoom + panX, y: (position.y - height / 2) / zoom + panY };
}

const isPureRefName = (name: string) => name.trim().toLowerCase().endsWith(".pur");

/** Dropped PureRef files, one at a time: each read whole, then imported as a board. */
async function importPureRefFiles<T>(ctx: ImportContext, files: readonly T[], read: (file: T) => Promise<Uint8Array>, name: (file: T) => string): Promise<void> {
  if (!ctx.importPureRef) return;
  for (const file of files) {
    let bytes: Uint8Array;
    try {
      bytes = await read(file);
    } catch {
      ctx.notifications.error("Couldn't import PureRef board", "The file could not be read.");
      continue;
    }
    try {
      await ctx.importPureRef(bytes, name(file));
    } catch (error) {
      log.error("[useFileDrop] PureRef import rejected", error);
      ctx.notifications.error("Couldn't import PureRef board", "The board could not be saved, so nothing was kept. Please try again.");
    }
  }
}

/** A drop of paths on the window. */
export async function importDroppedPaths(ctx: ImportContext, paths: readonly string[], position?: { x: number; y: number }): Promise<void> {
  if (paths.length === 0) return;
  if (ctx.readOnly()) return warnViewOnly(ctx);
  const remote: string[] = [];
  const links: string[] = [];
  const local: string[] = [];
  const pureRef: string[] = [];
  for (const path of paths) {
    const kind = classifyDropPath(path);
    if (kind === "remote") remote.push(path);
    else if (kind === "fileLink") links.push(path);
    else if (ctx.importPureRef && isPureRefName(nameOfPath(path))) pureRef.push(path);
    else local.push(path);
  }
  const { accepted, skipped, labels } = splitByName(local, (p) => nameOfPath(p));
  if (accepted.length === 0) {
    if (remote.length > 0) {
      ctx.notifications.warning(
        "Can't drop from a browser",
        "Images dragged directly from a browser aren't supported. Save the image to your computer first, then drag it in from your file manager or paste it with Ctrl+V.",
      );
    }
    if (links.length > 0) {
      ctx.notifications.warning(
        "Can't read that drop",
        "That arrived as a link to a file rather than as the file itself. Drag the image in from your file manager, or add it with the Add Image button.",
      );
    }
    if (skipped > 0) ctx.notifications.warning("Invalid File Type", `${SUPPORTED_TYPES_TEXT} Dropped: ${labels.join(", ")}`);
    await importPureRefFiles(ctx, pureRef, (path) => ctx.readFile(path), (path) => path);
    return;
  }
  const origin = position ? dropPoint(ctx, position) : null;
  const { panX, panY } = ctx.viewport();
  await runBatch(ctx, {
    items: accepted,
    load: (path) => readPicture(ctx, path, nameOfPath(path)),
    place: (i) => (origin ? dropCentre(origin, i) : { x: panX + PLACEMENT_STEP * i, y: panY + PLACEMENT_STEP * i }),
    centred: origin !== null,
    extra: { skipped, skippedExtensions: labels, remoteSkipped: remote.length, fileUriSkipped: links.length },
    fit: true,
  });
  await importPureRefFiles(ctx, pureRef, (path) => ctx.readFile(path), (path) => path);
}
