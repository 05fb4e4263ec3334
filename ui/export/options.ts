/** The export's choices and the small rules around them. */
export type ExportFormat = "png" | "jpeg" | "pdf";

export interface ExportOptions {
  format: ExportFormat;
  /** 0.1 to 1; used by JPEG only. */
  quality: number;
  scale: number;
  /** Transparent background; PNG only. */
  transparent: boolean;
  includeGrid: boolean;
  /** Margin around the elements in board units. */
  padding: number;
}

export const EXPORT_PADDING = 20;
export const EXPORT_GRID_SIZE = 20;
export const DEFAULT_JPEG_QUALITY = 0.92;
export const QUALITY_PERCENT = { min: 10, max: 100, step: 1, initial: 92 } as const;
export const SCALE = { min: 0.5, max: 3, step: 0.1, initial: 1, presets: [0.5, 1, 2, 3] } as const;
/** Points of a PDF page per canvas pixel (72 points per inch over 96 pixels per inch). */
export const PDF_POINTS_PER_PIXEL = 72 / 96;

/** What the dialog keeps between openings. */
export interface ExportChoices {
  format: ExportFormat;
  qualityPercent: number;
  scale: number;
  transparent: boolean;
  includeGrid: boolean;
}

export const INITIAL_CHOICES: ExportChoices = {
  format: "png",
  qualityPercent: QUALITY_PERCENT.initial,
  scale: SCALE.initial,
  transparent: false,
  includeGrid: false,
};

/** Another format: JPEG and PDF have no transparent background. */
export function withFormat(choices: ExportChoices, format: ExportFormat): ExportChoices {
  return { ...choices, format, transparent: format === "png" ? choices.transparent : false };
}

/** Transparency is only taken for PNG. */
export function withTransparent(choices: ExportChoices, transparent: boolean): ExportChoices {
  return { ...choices, transparent: choices.format === "png" && transparent };
}

export function clampScale(scale: number): number {
  if (!Number.isFinite(scale)) return SCALE.initial;
  const stepped = Math.round(scale * 10) / 10;
  return Math.min(SCALE.max, Math.max(SCALE.min, stepped));
}

export function clampQualityPercent(percent: number): number {
  if (!Number.isFinite(percent)) return QUALITY_PERCENT.initial;
  return Math.min(QUALITY_PERCENT.max, Math.max(QUALITY_PERCENT.min, Math.round(percent)));
}

export function optionsFromChoices(choices: ExportChoices): ExportOptions {
  return {
    format: choices.format,
    quality: clampQualityPercent(choices.qualityPercent) / 100,
    scale: clampScale(choices.scale),
    transparent: choices.format === "png" && choices.transparent,
    includeGrid: choices.includeGrid,
    padding: EXPORT_PADDING,
  };
}

/** The quality handed to the JPEG encoder: within 0..1, the default when none is given. */
export function encoderQuality(quality: number | undefined): number {
  if (quality === undefined || Number.isNaN(quality)) return DEFAULT_JPEG_QUALITY;
  return Math.min(1, Math.max(0, quality));
}

export function fileExtension(format: ExportFormat): "png" | "jpg" | "pdf" {
  return format === "jpeg" ? "jpg" : format;
}

const UNSAFE_NAME_CHARACTERS = /[<>:"/\\|?*]/g;

export function buildExportFileName(boardName: string, format: ExportFormat): string {
  const cleaned = boardName.replace(UNSAFE_NAME_CHARACTERS, "_").trim();
  return `${cleaned || "board"}.${fileExtension(format)}`;
}

/** The last segment of a chosen path, or the fallback when the path ends in a separator. */
export function savedFileName(path: string, fallback: string): string {
  const segment = path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
  return segment || fallback;
}

export function pdfPageSize(canvas: { width: number; height: number }): { width: number; height: number } {
  return { width: canvas.width * PDF_POINTS_PER_PIXEL, height: canvas.height * PDF_POINTS_PER_PIXEL };
}

/** Standard Base64 with "=" padding of the text's UTF-8 bytes (the `x-export-path` header). */
export function base64Utf8(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}
