/**
 * One export from the dialog's choices: ask the core for a path (the native
 * save dialog), draw and encode the board, hand the bytes to the core for
 * that granted path, and tell the user. Nothing is drawn before a path is
 * chosen, and a failure before the write presents no path to the core.
 */
import type { CanvasElement } from "@/elements/schema";
import type { ImageMap } from "@/canvas/render/context";
import type { Theme } from "@/canvas/render/theme";
import type { shellClient } from "@/app/platform/core/shell";
import { base64Utf8, buildExportFileName, fileExtension, savedFileName, type ExportOptions } from "./options";
import type { ImageRenderOptions, RenderOptions } from "./exporter";
import { emitOnboardingEvent } from "@/app/onboarding/eventChannel";

export interface ExportResult {
  keepModalOpen: boolean;
}

export interface ExportFlowDeps {
  shell: Pick<typeof shellClient, "pickExportPath" | "saveExportFile">;
  exportAsImage(elements: readonly CanvasElement[], options: ImageRenderOptions): Promise<Blob | null>;
  exportAsPdf(elements: readonly CanvasElement[], options: RenderOptions): Promise<Blob | null>;
  notifySuccess(title: string, message: string): void;
  notifyError(title: string, message: string): void;
  /** Brackets the drawing and encoding (the dialog's "Exporting..." state). */
  setExporting(exporting: boolean): void;
}

export interface ExportFlowInput {
  elements: readonly CanvasElement[];
  theme: Theme;
  imageCache: ImageMap;
  /** The board's name; "Untitled Board" when it has none. */
  boardName: string;
}

export async function handleExport(input: ExportFlowInput, options: ExportOptions, deps: ExportFlowDeps): Promise<ExportResult> {
  const defaultName = buildExportFileName(input.boardName || "Untitled Board", options.format);
  const path = await deps.shell.pickExportPath(defaultName, fileExtension(options.format));
  if (path === null || path === undefined) return { keepModalOpen: true };

  const render: RenderOptions = {
    theme: input.theme,
    imageCache: input.imageCache,
    scale: options.scale,
    padding: options.padding,
    transparent: options.transparent,
    includeGrid: options.includeGrid,
  };
  deps.setExporting(true);
  let blob: Blob | null;
  try {
    blob = options.format === "pdf"
      ? await deps.exportAsPdf(input.elements, render)
      : await deps.exportAsImage(input.elements, { ...render, format: options.format, quality: options.quality });
  } finally {
    deps.setExporting(false);
  }
  if (!blob) {
    deps.notifyError("Export Failed", "No elements to export");
    return { keepModalOpen: false };
  }

  const bytes = new Uint8Array(await blob.arrayBuffer());
  await deps.shell.saveExportFile(bytes, base64Utf8(path));
  deps.notifySuccess("Export Complete", `Saved as ${savedFileName(path, defaultName)}`);
  emitOnboardingEvent({ type: "export.done", kind: "export" });
  return { keepModalOpen: false };
}
