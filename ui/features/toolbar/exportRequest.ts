// The toolbar's Export button and the canvas menu's Export item ask for the
// board export with this document event; the export dialog, a floor above,
// listens for it.
export const EXPORT_BOARD_EVENT = "plixta:export-board";

export interface ExportBoardRequest {
  boardName: string;
}

export function requestBoardExport(request: ExportBoardRequest): void {
  document.dispatchEvent(new CustomEvent(EXPORT_BOARD_EVENT, { detail: request }));
}

/** Reads an export request's detail; anything malformed answers null and is ignored. */
export function parseExportBoardRequest(detail: unknown): ExportBoardRequest | null {
  if (typeof detail !== "object" || detail === null) return null;
  const { boardName } = detail as { boardName?: unknown };
  return typeof boardName === "string" ? { boardName } : null;
}
