// The sample board: eight generated sample images laid out in a centred grid
// on a board named "Sample board". Reopening a sample board that still has
// elements changes nothing; an emptied one is refilled.
import { v4 as uuidv4 } from "uuid";
import type { Board, BoardData, ElementRecord } from "@/app/records/board";
import type { ImageBackend, StoredImage } from "@/images/import/imageBackend";
import { createLogger } from "@/app/platform/logger";

const log = createLogger({ module: "onboarding" });

export class SampleBoardError extends Error {
  constructor(message: string, options?: { cause?: unknown }) {
    super(message, options);
    this.name = "SampleBoardError";
  }
}

export interface SampleImageAsset {
  id: string;
  url: string;
  mimeType: "image/webp";
}

export const SAMPLE_IMAGE_SIZES: ReadonlyArray<[string, number, number]> = [
  ["dusk-field", 1200, 800],
  ["sand-texture", 900, 1200],
  ["clay-palette", 1000, 420],
  ["soft-circles", 1000, 1000],
  ["horizon-bands", 1200, 600],
  ["ink-wash", 800, 1000],
  ["grid-study", 1000, 1000],
  ["arc-study", 1200, 800],
];

/** Paints each sample image (soft gradients) and encodes it as WebP. */
export async function generateSampleAssets(): Promise<SampleImageAsset[]> {
  return SAMPLE_IMAGE_SIZES.map(([id, width, height], i) => {
    const canvas = Object.assign(document.createElement("canvas"), { width, height });
    const ctx = canvas.getContext("2d");
    if (!ctx) throw new Error("no 2D context");
    const gradient = ctx.createLinearGradient(0, 0, width, height);
    gradient.addColorStop(0, `hsl(${(i * 47) % 360} 45% 55%)`);
    gradient.addColorStop(1, `hsl(${(i * 47 + 120) % 360} 40% 30%)`);
    ctx.fillStyle = gradient;
    ctx.fillRect(0, 0, width, height);
    ctx.fillStyle = "rgba(255,255,255,0.25)";
    for (let k = 0; k < 5; k++) {
      ctx.beginPath();
      ctx.arc(((k + 1) * width) / 6, height / 2, Math.min(width, height) / (4 + k), 0, Math.PI * 2);
      ctx.fill();
    }
    return { id, url: canvas.toDataURL("image/webp", 0.8), mimeType: "image/webp" as const };
  });
}

const roundHalfUp = (v: number) => Math.floor(v + 0.5);

function columnsFor(count: number): number {
  if (count <= 1) return 1;
  if (count <= 4) return 2;
  if (count <= 9) return 3;
  if (count <= 16) return 4;
  return 5;
}

export function gridPositions(
  items: ReadonlyArray<{ width: number; height: number }>,
  origin: { x: number; y: number },
  options: { gap?: number; maxColumns?: number } = {},
): Array<{ x: number; y: number }> {
  const gap = options.gap ?? 20;
  const columns = options.maxColumns ?? columnsFor(items.length);
  const out: Array<{ x: number; y: number }> = [];
  let x = origin.x;
  let y = origin.y;
  let rowHeight = 0;
  items.forEach((item, i) => {
    out.push({ x, y });
    rowHeight = Math.max(rowHeight, item.height);
    x += item.width + gap;
    if ((i + 1) % columns === 0 && i < items.length - 1) {
      x = origin.x;
      y += rowHeight + gap;
      rowHeight = 0;
    }
  });
  return out;
}

export function layoutSize(width: number, height: number): { width: number; height: number } {
  const larger = Math.max(width, height);
  if (!(larger > 0) || !Number.isFinite(larger)) return { width: 360, height: 360 };
  const scale = Math.min(1, 360 / larger);
  return { width: roundHalfUp(width * scale), height: roundHalfUp(height * scale) };
}

function decodeDataUrl(asset: SampleImageAsset): Uint8Array {
  const comma = asset.url.indexOf(",");
  if (!asset.url.slice(0, comma).endsWith(";base64")) throw new Error(`Sample image ${asset.id} is not a base64 data URL`);
  const binary = atob(asset.url.slice(comma + 1));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

async function readBytes(asset: SampleImageAsset): Promise<Uint8Array> {
  if (asset.url.startsWith("data:")) return decodeDataUrl(asset);
  const response = await fetch(asset.url);
  if (!response.ok) throw new Error(`Sample image ${asset.id} could not be read (${response.status})`);
  return new Uint8Array(await response.arrayBuffer());
}

export interface CreateSampleBoardOptions {
  createBoard(name: string): Promise<Board>;
  saveBoard(data: BoardData): Promise<boolean>;
  imageBackend: Pick<ImageBackend, "saveImage">;
  listBoards(): Promise<Board[]>;
  countBoardElements(boardId: string): Promise<number>;
  existingSampleBoardId: string | null;
  loadAssets?: () => Promise<SampleImageAsset[]>;
  readAssetBytes?: (asset: SampleImageAsset) => Promise<Uint8Array>;
  generateId?: () => string;
}

export async function createSampleBoard(options: CreateSampleBoardOptions) {
  const newId = options.generateId ?? uuidv4;
  let existing: Board | null = null;
  if (options.existingSampleBoardId) {
    const boards = await options.listBoards();
    existing = boards.find((b) => b.id === options.existingSampleBoardId) ?? null;
    if (existing) {
      let count: number;
      try {
        count = await options.countBoardElements(existing.id);
      } catch (cause) {
        throw new SampleBoardError("Could not read the existing sample board", { cause });
      }
      if (count > 0) return { board: existing, created: false, imageCount: 0, failedCount: 0 };
    }
  }
  let assets: SampleImageAsset[];
  try {
    assets = await (options.loadAssets ?? generateSampleAssets)();
  } catch (cause) {
    throw new SampleBoardError("Could not load the sample images", { cause });
  }
  const stored: Array<{ image: StoredImage; size: { width: number; height: number } }> = [];
  let failedCount = 0;
  for (const asset of assets) {
    try {
      const bytes = await (options.readAssetBytes ?? readBytes)(asset);
      const image = await options.imageBackend.saveImage(bytes, { imageId: newId(), mimeType: asset.mimeType });
      stored.push({ image, size: layoutSize(image.width, image.height) });
    } catch {
      failedCount += 1;
      log.warn(`sample image ${asset.id} could not be added`);
    }
  }
  if (stored.length === 0) throw new SampleBoardError(`Not one of the ${failedCount} sample images could be saved`);
  let board = existing;
  if (!board) {
    try {
      board = await options.createBoard("Sample board");
    } catch (cause) {
      throw new SampleBoardError("Could not create the sample board", { cause });
    }
  }
  const positions = gridPositions(stored.map((s) => s.size), { x: 0, y: 0 }, { gap: 24, maxColumns: 3 });
  const right = Math.max(...positions.map((p, i) => p.x + stored[i]!.size.width));
  const bottom = Math.max(...positions.map((p, i) => p.y + stored[i]!.size.height));
  const dx = roundHalfUp(right / 2);
  const dy = roundHalfUp(bottom / 2);
  const elements: ElementRecord[] = stored.map(({ image, size }, i) => {
    const el: ElementRecord = {
      id: newId(),
      type: "image",
      x: positions[i]!.x - dx,
      y: positions[i]!.y - dy,
      width: size.width,
      height: size.height,
      rotation: 0,
      zIndex: i,
      src: image.url,
      originalWidth: image.width,
      originalHeight: image.height,
    };
    if (image.thumbnailUrl) el.thumbnailSrc = image.thumbnailUrl;
    if (image.pendingOptimization) el.pendingOptimization = true;
    return el;
  });
  let written: boolean;
  try {
    written = await options.saveBoard({ board, elements });
  } catch (cause) {
    throw new SampleBoardError("Could not save the sample board", { cause });
  }
  if (written === false) throw new SampleBoardError("The sample board was not written");
  return { board, created: true, imageCount: elements.length, failedCount };
}
