// The board export: the toolbar's Export button and the canvas menu's Export
// item ask for it with the board page's export request; the dialog itself is
// a chunk of its own, loaded when first opened.
import { lazy, Suspense, useEffect } from "react";
import type { ShellContributions } from "@/app/contributions";
import { EXPORT_BOARD_EVENT, parseExportBoardRequest } from "@/features/toolbar/exportRequest";
import { exportDialogStore, useExportDialog } from "./exportStore";

const ExportHost = lazy(() => import("./ExportHost"));

/** Opens the export dialog on every export request of the board page. */
export function useExportRequests(): void {
  useEffect(() => {
    const onRequest = (event: Event) => {
      const request = parseExportBoardRequest((event as CustomEvent).detail);
      if (request) exportDialogStore.getState().openDialog(request.boardName);
    };
    document.addEventListener(EXPORT_BOARD_EVENT, onRequest);
    return () => document.removeEventListener(EXPORT_BOARD_EVENT, onRequest);
  }, []);
}

function ExportOverlay() {
  useExportRequests();
  const opened = useExportDialog((s) => s.opened);
  if (!opened) return null;
  return (
    <Suspense fallback={null}>
      <ExportHost />
    </Suspense>
  );
}

export const contributions: Partial<ShellContributions> = { overlays: [ExportOverlay] };
