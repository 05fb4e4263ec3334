/**
 * Downscaled copies (512 and 1024 px wide) of large pictures for drawing them
 * small. Drawing never waits: a missing copy is scheduled (at most four jobs
 * at once for the whole program) and the picture itself is drawn meanwhile.
 * Each source has a generation; invalidating a source (reload, removal)
 * bumps it, so a job that finishes afterwards is thrown away. A source whose
 * copies cannot be made is marked and drawn from the picture until it is
 * invalidated.
 */
import { BUDGETS, mipByteBudget } from "./budgets";
import type { Picture } from "./picture";

export const MIP_LEVELS = [512, 1024] as const;
const MAX_COPIES = 64;
const MAX_JOBS = 4;

/** The blob a picture was decoded from (a weak association: it does not keep the picture alive). */
const sourceBlobs = new WeakMap<object, Blob>();

export function rememberSourceBlob(picture: object, blob: Blob): void {
  sourceBlobs.set(picture, blob);
}

/** The first level below the natural width that still covers the target width, or null. */
export function mipLevelFor(naturalWidth: number, targetWidth: number): number | null {
  for (const level of MIP_LEVELS) if (level < naturalWidth && level >= targetWidth) return level;
  return null;
}

export type BitmapFactory = (source: ImageBitmapSource, options: ImageBitmapOptions) => Promise<ImageBitmap>;

interface Copy {
  bitmap: Picture;
  lastAccessed: number;
  bytes: number;
}

interface Job {
  key: string;
  src: string;
  picture: WeakRef<object>;
  level: number;
  naturalWidth: number;
  naturalHeight: number;
  generation: number;
}

export class MipImages {
  private readonly copies = new Map<string, Copy>();
  private readonly generations = new Map<string, number>();
  private readonly unsupported = new Set<string>();
  private readonly pending = new Set<string>();
  private queue: Job[] = [];
  private running = 0;
  private counter = 0;
  private totalBytes = 0;

  constructor(
    private readonly createBitmap: BitmapFactory | null = typeof createImageBitmap === "function" ? (s, o) => createImageBitmap(s, o) : null,
    readonly byteBudget: number = mipByteBudget(BUDGETS.mips),
  ) {}

  get(src: string, picture: Picture, targetWidth: number): Picture {
    const naturalWidth = picture.naturalWidth ?? 0;
    if (naturalWidth <= 0 || this.unsupported.has(src) || !this.createBitmap) return picture;
    const level = mipLevelFor(naturalWidth, targetWidth);
    if (level === null) return picture;
    const key = `${src}@${level}`;
    const copy = this.copies.get(key);
    if (copy) {
      copy.lastAccessed = ++this.counter;
      return copy.bitmap;
    }
    this.schedule({
      key, src, picture: new WeakRef(picture as object), level, naturalWidth,
      naturalHeight: picture.naturalHeight ?? 0, generation: this.generation(src),
    });
    return picture;
  }

  invalidate(src: string): void {
    this.generations.set(src, this.generation(src) + 1);
    this.queue = this.queue.filter((job) => {
      if (job.src !== src) return true;
      this.pending.delete(job.key);
      return false;
    });
    for (const level of MIP_LEVELS) this.release(`${src}@${level}`);
    this.unsupported.delete(src);
  }

  /** Copies held (for tests and diagnostics). */
  size(): number {
    return this.copies.size;
  }

  bytes(): number {
    return this.totalBytes;
  }

  private generation(src: string): number {
    return this.generations.get(src) ?? 0;
  }

  private release(key: string): void {
    const copy = this.copies.get(key);
    if (!copy) return;
    this.copies.delete(key);
    this.totalBytes -= copy.bytes;
    (copy.bitmap as Partial<ImageBitmap>).close?.();
  }

  private schedule(job: Job): void {
    if (this.pending.has(job.key) || this.copies.has(job.key) || this.unsupported.has(job.src)) return;
    this.pending.add(job.key);
    if (this.running < MAX_JOBS) void this.run(job);
    else this.queue.push(job);
  }

  private pump(): void {
    while (this.running < MAX_JOBS && this.queue.length > 0) {
      const job = this.queue.shift()!;
      if (!job.picture.deref() || this.copies.has(job.key) || this.unsupported.has(job.src)) {
        this.pending.delete(job.key);
        continue;
      }
      void this.run(job);
    }
  }

  private async run(job: Job): Promise<void> {
    this.running += 1;
    try {
      await this.make(job);
    } finally {
      this.running -= 1;
      this.pending.delete(job.key);
      this.pump();
    }
  }

  private async make(job: Job): Promise<void> {
    const picture = job.picture.deref();
    if (!picture) return;
    const natural = job.naturalHeight > 0 ? job.naturalHeight : job.naturalWidth;
    const height = Math.max(1, Math.round((job.level * natural) / job.naturalWidth));
    const options: ImageBitmapOptions = { resizeWidth: job.level, resizeHeight: height, resizeQuality: "high", imageOrientation: "from-image" };
    const current = () => this.generation(job.src) === job.generation;
    const blob = sourceBlobs.get(picture);
    const fromBlob = blob && blob.type !== "image/svg+xml" && !isSvgSource(job.src);
    let bitmap: ImageBitmap;
    try {
      try {
        bitmap = await this.createBitmap!(fromBlob ? blob : (picture as ImageBitmapSource), options);
      } catch (error) {
        if (!fromBlob || !current()) throw error;
        bitmap = await this.createBitmap!(picture as ImageBitmapSource, options);
      }
    } catch {
      if (current()) this.unsupported.add(job.src);
      return;
    }
    if (!current()) {
      bitmap.close?.();
      return;
    }
    if (bitmap.width > 1.5 * job.level) {
      bitmap.close?.();
      this.unsupported.add(job.src);
      return;
    }
    this.release(job.key);
    const copy: Copy = { bitmap, lastAccessed: ++this.counter, bytes: bitmap.width * bitmap.height * 4 };
    this.copies.set(job.key, copy);
    this.totalBytes += copy.bytes;
    while (this.copies.size > 1 && (this.copies.size > MAX_COPIES || this.totalBytes > this.byteBudget)) {
      let oldest: string | null = null;
      let at = Infinity;
      for (const [key, c] of this.copies) {
        if (key !== job.key && c.lastAccessed < at) {
          at = c.lastAccessed;
          oldest = key;
        }
      }
      if (oldest === null) break;
      this.release(oldest);
    }
  }
}

function isSvgSource(src: string): boolean {
  return /\.svg$/i.test(src) || /^data:image\/svg\+xml/i.test(src);
}

/** The program's copies, shared by the canvas, the crop editor and the export. */
export const mipImages = new MipImages();

export function getMipImage(src: string, picture: Picture, targetWidth: number): Picture {
  return mipImages.get(src, picture, targetWidth);
}

export function invalidateImageMips(src: string): void {
  mipImages.invalidate(src);
}
