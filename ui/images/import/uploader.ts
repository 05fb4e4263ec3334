// The upload step every imported picture goes through: type and size checks,
// a placeholder while it is stored, SVG sanitizing, `save_image`, sizing and
// the new image element; and the follow-up of a deferred WebP conversion.
import type { ImageFormat, InitialImageSize } from "@/app/settings/globalSettings";
import { createLogger } from "@/app/platform/logger";
import type { CanvasElement } from "@/elements/schema";
import { ACCEPTED_IMAGE_TYPES, MAX_IMAGE_BYTES } from "./fileTypes";
import { FileTooLargeError, formatSizeA, formatSizeB, ImageTooLargeToOpenError, InvalidMimeTypeError, SvgTooLargeToSanitizeError, type FailureReason } from "./errors";
import { sanitizeSvgBlob } from "./svgSanitize";
import { computeInitialImageSize, type SizingViewport } from "./initialSize";
import type { ImageBackend } from "./imageBackend";
import { emitOnboardingEvent } from "@/app/onboarding/eventChannel";

const log = createLogger();

export interface UploadPlaceholder {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface UploaderStore {
  addElement(element: Record<string, unknown>): void;
  /** A change that is not an undo step of its own. */
  updateElementInBackground(id: string, changes: Record<string, unknown>): void;
  getElements(): readonly CanvasElement[];
  addUploadingImage(id: string, placeholder: UploadPlaceholder): void;
  removeUploadingImage(id: string): void;
  getViewport(): SizingViewport & { panX: number; panY: number };
  /** The open board's id, or null when none is known. */
  getBoardId?(): string | null;
}

export interface UploaderNotifications {
  error(title: string, message?: string): unknown;
}

export interface ImageUploaderDeps {
  backend: ImageBackend;
  store: UploaderStore;
  notifications: UploaderNotifications;
  getSaveHints: () => { imageFormat: ImageFormat; backgroundConversion: boolean };
  getInitialImageSize: () => InitialImageSize | undefined;
  newId?: () => string;
}

export type ReportFailure = (reason: FailureReason) => void;

/** How a picture is placed at its point (x, y). */
export interface UploadPlacement {
  /** The point is the picture's centre, as placed and sized, instead of its top-left corner. */
  centred?: boolean;
  /** The view the picture is sized for; the board's current view when absent. A batch passes the view it started with, so that its pictures share one size rule. */
  sizingViewport?: SizingViewport;
}

export interface ImageUploader {
  uploadImage(file: Blob, x: number, y: number, reportFailure?: ReportFailure, placement?: UploadPlacement): Promise<void>;
  dispose(): void;
}

const PLACEHOLDER_SIZE = 200;

function nextZIndex(elements: readonly CanvasElement[]): number {
  let max = 0;
  for (const el of elements) if (Number.isFinite(el.zIndex) && el.zIndex > max) max = el.zIndex;
  return max + 1;
}

/** The part of a board view that sizing reads. */
export function sizingViewportOf(view: SizingViewport): SizingViewport {
  return { zoom: view.zoom, canvasWidth: view.canvasWidth, canvasHeight: view.canvasHeight };
}

function checkFile(file: Blob): FailureReason | null {
  if (!(ACCEPTED_IMAGE_TYPES as readonly string[]).includes(file.type)) {
    return { title: "Invalid File Type", message: new InvalidMimeTypeError(file.type).message, summary: "not a supported image type" };
  }
  if (file.size > MAX_IMAGE_BYTES) {
    const limit = formatSizeA(MAX_IMAGE_BYTES);
    return { title: "File Too Large", message: `Maximum file size is ${limit}. Your file is ${formatSizeA(file.size)}.`, summary: `over the ${limit} size limit` };
  }
  return null;
}

function svgFailure(error: unknown): FailureReason {
  if (error instanceof SvgTooLargeToSanitizeError) {
    const limit = formatSizeB(error.maxBytes);
    return {
      title: "SVG too large",
      message: `This SVG is ${formatSizeB(error.bytes)}, over the ${limit} limit for SVG files, and was not uploaded.`,
      summary: `SVGs over the ${limit} limit`,
    };
  }
  return { title: "Invalid SVG", message: "This SVG could not be sanitized safely and was not uploaded.", summary: "SVGs that could not be sanitized safely" };
}

function uploadFailure(error: unknown): FailureReason {
  if (error instanceof ImageTooLargeToOpenError) return { title: "Upload Failed", message: error.message, summary: "too large to open" };
  return { title: "Upload Failed", message: "Failed to upload image. Please try again.", summary: "the upload failed" };
}

export function createImageUploader(deps: ImageUploaderDeps): ImageUploader {
  const { backend, store, notifications } = deps;
  const newId = deps.newId ?? (() => crypto.randomUUID());
  let pending = new Map<string, string>();

  let unsubscribe: (() => void) | null = backend.onOptimized(({ imageId, url }) => {
    const elementId = pending.get(imageId);
    if (elementId === undefined) return;
    pending.delete(imageId);
    store.updateElementInBackground(elementId, { src: url, pendingOptimization: false });
  });

  async function uploadImage(file: Blob, x: number, y: number, reportFailure?: ReportFailure, placement: UploadPlacement = {}): Promise<void> {
    const report = (reason: FailureReason) => {
      if (reportFailure) reportFailure(reason);
      else notifications.error(reason.title, reason.message);
    };
    const refusal = checkFile(file);
    if (refusal) {
      report(refusal);
      throw refusal.title === "File Too Large" ? new FileTooLargeError(file.size) : new InvalidMimeTypeError(file.type);
    }
    const px = Number.isFinite(x) ? x : 0;
    const py = Number.isFinite(y) ? y : 0;
    const centre = placement.centred === true;
    const placeholderId = newId();
    const placeholderOffset = centre ? PLACEHOLDER_SIZE / 2 : 0;
    store.addUploadingImage(placeholderId, { x: px - placeholderOffset, y: py - placeholderOffset, width: PLACEHOLDER_SIZE, height: PLACEHOLDER_SIZE });

    let body: Blob = file;
    if (file.type === "image/svg+xml") {
      try {
        body = await sanitizeSvgBlob(file);
      } catch (error) {
        store.removeUploadingImage(placeholderId);
        report(svgFailure(error));
        log.error("SVG sanitization failed:", error);
        throw error;
      }
    }

    try {
      const bytes = new Uint8Array(await body.arrayBuffer());
      const imageId = newId();
      const hints = deps.getSaveHints();
      const saved = await backend.saveImage(bytes, { imageId, mimeType: file.type, imageFormat: hints.imageFormat, backgroundConversion: hints.backgroundConversion });
      const size = computeInitialImageSize(saved.width, saved.height, {
        preset: deps.getInitialImageSize() ?? "medium",
        viewport: placement.sizingViewport ?? sizingViewportOf(store.getViewport()),
      });
      const elementId = newId();
      const element: Record<string, unknown> = {
        id: elementId,
        type: "image",
        x: centre ? px - size.width / 2 : px,
        y: centre ? py - size.height / 2 : py,
        width: size.width,
        height: size.height,
        rotation: 0,
        zIndex: nextZIndex(store.getElements()),
        src: saved.url,
        originalWidth: saved.width,
        originalHeight: saved.height,
      };
      if (saved.thumbnailUrl) element.thumbnailSrc = saved.thumbnailUrl;
      if (saved.pendingOptimization) {
        element.pendingOptimization = true;
        pending.set(imageId, elementId);
      }
      store.removeUploadingImage(placeholderId);
      store.addElement(element);
      emitOnboardingEvent({ type: "item.added", boardId: store.getBoardId?.() ?? null, elementType: "image" });
    } catch (error) {
      store.removeUploadingImage(placeholderId);
      report(uploadFailure(error));
      log.error("Failed to upload image:", error);
      throw error;
    }
  }

  return {
    uploadImage,
    dispose() {
      unsubscribe?.();
      unsubscribe = null;
      pending = new Map();
    },
  };
}
