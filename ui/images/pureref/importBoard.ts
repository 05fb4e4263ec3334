// Turns a PureRef file into a new board: read and map it (nothing is created
// until both succeed), create the board, store its pictures one after another,
// save it with its elements, and delete the board again when a later step fails.
import type { Board } from "@/app/records/board";
import type { ImageFormat } from "@/app/settings/globalSettings";
import { yieldToEventLoop } from "@/app/utils/yieldToEventLoop";
import type { CanvasElement, ImageElement, NoteElement } from "@/elements/schema";
import { formatSizeA } from "../import/errors";
import type { ImageBackend, StoredImage } from "../import/imageBackend";
import { MAX_PICTURE_BYTES, mapPureRefBoard, PureRefImportRefusedError, type PureRefImportReport, type PlannedImage } from "./mapping";
import { parsePureRef } from "./parse";
import { createLogger } from "@/app/platform/logger";

const log = createLogger({ module: "importPureRefBoard" });

export { PureRefParseError } from "./errors";
export { PureRefImportRefusedError };

export class PureRefImportIncompleteError extends Error {
  constructor(
    readonly boardName: string,
    readonly cause: unknown,
  ) {
    super(`The import failed, and its unfinished board “${boardName}” could not be removed. You can delete it from your boards.`);
    this.name = "PureRefImportIncompleteError";
  }
}

export interface PureRefImportDeps {
  createBoard(name: string): Promise<Board>;
  saveBoard(data: { board: Board; elements: CanvasElement[] }): Promise<boolean>;
  deleteBoard(boardId: string): Promise<void>;
  imageBackendFor(board: Board): ImageBackend;
  getSaveHints?(): { imageFormat?: ImageFormat; backgroundConversion?: boolean };
  onProgress?(stored: number, total: number): void;
  generateId?(): string;
  reencodeAsPng?(bytes: Uint8Array, type: string): Promise<Uint8Array>;
}

export interface PureRefImportResult {
  board: Board;
  imageCount: number;
  noteCount: number;
  report: PureRefImportReport;
  /** The image elements whose picture was still being converted when the board was saved, by image id. */
  pendingConversions: Map<string, string[]>;
}

export const DEFAULT_BOARD_NAME = "PureRef board";
const ZERO_WIDTH = /[\u200B\u200C\u200D\u2060\uFEFF\u00AD]/g;

export function boardNameFromFileName(fileName: string): string {
  const base = fileName.trim().split(/[/\\]/).pop() ?? "";
  const stripped = base.replace(/\.pur$/i, "").replace(/[<>]/g, "").trim();
  const name = Array.from(stripped).slice(0, 100).join("").trim();
  return name.replace(ZERO_WIDTH, "").trim() === "" ? DEFAULT_BOARD_NAME : name;
}

/** Draws the picture on a canvas of its natural size and encodes it as PNG. */
export async function reencodeAsPngOnCanvas(bytes: Uint8Array, type: string): Promise<Uint8Array> {
  const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type }));
  try {
    const image = new Image();
    image.src = url;
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    const context = canvas.getContext("2d");
    if (!context) throw new Error("No 2D context to re-encode the picture");
    context.drawImage(image, 0, 0);
    const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
    if (!blob) throw new Error("The picture could not be encoded as PNG");
    return new Uint8Array(await blob.arrayBuffer());
  } finally {
    URL.revokeObjectURL(url);
  }
}

async function withBmpAsPng(images: PlannedImage[], reencode: PureRefImportDeps["reencodeAsPng"]): Promise<PlannedImage[]> {
  const out: PlannedImage[] = [];
  for (const image of images) {
    if (image.mimeType !== "image/bmp") {
      out.push(image);
      continue;
    }
    let png: Uint8Array;
    try {
      png = await (reencode ?? reencodeAsPngOnCanvas)(image.bytes, image.mimeType);
    } catch {
      log.warn("an image could not be re-encoded");
      throw new PureRefImportRefusedError("An image in this board could not be read. Nothing was imported.");
    }
    if (png.length > MAX_PICTURE_BYTES) {
      throw new PureRefImportRefusedError(
        `This board contains an image of ${formatSizeA(png.length)} once converted for storage, over the ${formatSizeA(MAX_PICTURE_BYTES)} limit for one image. Nothing was imported.`,
      );
    }
    out.push({ ...image, bytes: png, mimeType: "image/png" });
  }
  return out;
}

export async function importPureRefBoard(bytes: Uint8Array, fileName: string, deps: PureRefImportDeps): Promise<PureRefImportResult> {
  const model = await parsePureRef(bytes);
  // Reading and mapping a large board are two long steps; the page gets its turn between them.
  await yieldToEventLoop();
  const plan = mapPureRefBoard(model);
  await yieldToEventLoop();
  const images = await withBmpAsPng(plan.images, deps.reencodeAsPng);
  const newId = deps.generateId ?? (() => crypto.randomUUID());
  const name = boardNameFromFileName(fileName);
  const board = await deps.createBoard(name);

  const backend = deps.imageBackendFor(board);
  // Conversions that finish while the import runs rename the picture before the save.
  const renamed = new Map<string, string>();
  const unsubscribe = backend.onOptimized(({ imageId, url }) => renamed.set(imageId, url));
  try {
    const hints = deps.getSaveHints?.() ?? {};
    const stored: { imageId: string; saved: StoredImage }[] = [];
    for (const image of images) {
      const imageId = newId();
      const saved = await backend.saveImage(image.bytes.slice(), {
        imageId,
        mimeType: image.mimeType,
        ...(hints.imageFormat ? { imageFormat: hints.imageFormat } : {}),
        ...(hints.backgroundConversion ? { backgroundConversion: true } : {}),
      });
      stored.push({ imageId, saved });
      deps.onProgress?.(stored.length, images.length);
    }

    const pendingConversions = new Map<string, string[]>();
    const elements: CanvasElement[] = plan.elements.map((planned) => {
      const common = {
        id: newId(),
        x: planned.x,
        y: planned.y,
        width: planned.width,
        height: planned.height,
        rotation: planned.rotation,
        zIndex: planned.zIndex,
        ...(planned.locked ? { locked: true } : {}),
        ...(planned.opacity !== undefined ? { opacity: planned.opacity } : {}),
      };
      if (planned.kind === "note") {
        const note: NoteElement = { ...common, type: "note", title: "", content: planned.content, color: planned.color, colorSlotIndex: planned.colorSlotIndex };
        return note;
      }
      const { imageId, saved } = stored[planned.image]!;
      const optimized = renamed.get(imageId);
      const image: ImageElement = {
        ...common,
        type: "image",
        src: optimized ?? saved.url,
        originalWidth: saved.width,
        originalHeight: saved.height,
        ...(planned.mirroredX ? { mirroredX: true } : {}),
        ...(planned.mirroredY ? { mirroredY: true } : {}),
        ...(planned.crop ? { crop: planned.crop } : {}),
        ...(saved.thumbnailUrl ? { thumbnailSrc: saved.thumbnailUrl } : {}),
        ...(saved.pendingOptimization && optimized === undefined ? { pendingOptimization: true } : {}),
      };
      if (image.pendingOptimization) pendingConversions.set(imageId, [...(pendingConversions.get(imageId) ?? []), image.id]);
      return image;
    });

    const written = await deps.saveBoard({ board, elements });
    if (!written) throw new Error("The imported board was not written");
    return {
      board,
      imageCount: elements.filter((e) => e.type === "image").length,
      noteCount: elements.filter((e) => e.type === "note").length,
      report: plan.report,
      pendingConversions,
    };
  } catch (failure) {
    try {
      await deps.deleteBoard(board.id);
    } catch (rollbackFailure) {
      log.error("the failed import could not be undone", { boardId: board.id, failure, rollbackFailure });
      throw new PureRefImportIncompleteError(board.name, failure);
    }
    throw failure;
  } finally {
    unsubscribe();
  }
}

const counted = (n: number, singular: string, plural: string) => `${n} ${n === 1 ? `${singular} was` : `${plural} were`}`;
const noun = (n: number, singular: string, plural: string) => `${n} ${n === 1 ? singular : plural}`;

/** The success toast's description: what was saved, then one sentence per change. */
export function summarizeImport(imageCount: number, noteCount: number, report: PureRefImportReport): string {
  const saved = [
    ...(imageCount > 0 ? [noun(imageCount, "image", "images")] : []),
    ...(noteCount > 0 ? [noun(noteCount, "note", "notes")] : []),
  ];
  const sentences = saved.length > 0 ? [`${saved.join(" and ")}.`] : [];
  const add = (n: number, singular: string, plural: string, rest: string) => {
    if (n > 0) sentences.push(`${counted(n, singular, plural)} ${rest}`);
  };
  add(report.straightened, "item", "items", "skewed in PureRef and straightened here, because Plixta can only rotate and scale.");
  add(report.boundedCrops, "crop", "crops", "not rectangular, so each became the smallest rectangle around it.");
  add(report.linkedImagesSkipped, "image", "images", "linked to a file on disk rather than saved inside the board, and could not be imported.");
  if (report.scale < 1) {
    const percent = Math.floor(report.scale * 100);
    sentences.push(`The board was larger than a Plixta board can be, so it was scaled to ${percent < 1 ? "<1" : percent}% of its size to fit.`);
  }
  add(report.truncatedNotes, "text", "texts", "too long for a note and shortened.");
  add(report.anglesReplacedNotes, "note", "notes", "written with ‹ and › in place of < and >, which Plixta cannot store in a note.");
  add(report.unsupportedImagesSkipped, "image", "images", "in a format Plixta cannot store, and left out.");
  add(report.grayscaleShownInColor, "image", "images", "grey in PureRef only; Plixta shows the original colours.");
  add(report.drawingsSkipped, "drawing", "drawings", "left out, because Plixta has no drawings yet.");
  add(report.commentsSkipped, "comment", "comments", "left out.");
  return sentences.join(" ");
}
