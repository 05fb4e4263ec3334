// The image import's error classes and its two byte-size formats.
import { ACCEPTED_IMAGE_TYPES, MAX_IMAGE_BYTES } from "./fileTypes";

const oneDecimal = (n: number) => n.toFixed(1);

/** "{} B" below 1 KiB, else KB or MB with one decimal (the limit reads "50.0 MB"). */
export function formatSizeA(bytes: number): string {
  if (bytes < 1024) return `${Math.floor(bytes)} B`;
  if (bytes < 1_048_576) return `${oneDecimal(bytes / 1024)} KB`;
  return `${oneDecimal(bytes / 1_048_576)} MB`;
}

/** KB, MB or GB, always one decimal. */
export function formatSizeB(bytes: number): string {
  if (bytes >= 1_073_741_824) return `${oneDecimal(bytes / 1_073_741_824)} GB`;
  if (bytes >= 1_048_576) return `${oneDecimal(bytes / 1_048_576)} MB`;
  return `${oneDecimal(bytes / 1024)} KB`;
}

export class ImageTooLargeToOpenError extends Error {
  constructor(
    readonly width: number,
    readonly height: number,
  ) {
    super(`This image is too large to open (${width}×${height} pixels). Try a smaller copy.`);
    this.name = "ImageTooLargeToOpenError";
  }
}

export class FileTooLargeError extends Error {
  constructor(
    readonly fileSize: number,
    readonly maxSize: number = MAX_IMAGE_BYTES,
  ) {
    super(`File size (${formatSizeA(fileSize)}) exceeds maximum allowed size (${formatSizeA(maxSize)})`);
    this.name = "FileTooLargeError";
  }
}

export class InvalidMimeTypeError extends Error {
  constructor(
    readonly mimeType: string,
    readonly allowedTypes: readonly string[] = ACCEPTED_IMAGE_TYPES,
  ) {
    super(`Invalid file type "${mimeType}". Allowed types: ${allowedTypes.join(", ")}`);
    this.name = "InvalidMimeTypeError";
  }
}

export class SvgTooLargeToSanitizeError extends Error {
  constructor(
    readonly bytes: number,
    readonly maxBytes: number,
  ) {
    super(`SVG is too large to sanitize: ${bytes} bytes exceeds the ${maxBytes}-byte ceiling.`);
    this.name = "SvgTooLargeToSanitizeError";
  }
}

/** What a failed picture tells the user: a toast (title, message) and a phrase for a batch summary. */
export interface FailureReason {
  title: string;
  message: string;
  summary: string;
}
