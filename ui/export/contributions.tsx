// The board export: the toolbar's Export button and the canvas menu's Export
// item open the dialog through the action services; the dialog itself is a
// chunk of its own, loaded when first opened.
import { lazy, Suspense } from "react";
import type { ShellContributions } from "@/app/contributions";
import { provideActionServices } from "@/features/actions/services";
import { exportDialogStore, useExportDialog } from "./exportStore";

const ExportHost = lazy(() => import("./ExportHost"));

provideActionServices({ openExportDialog: ({ boardName }) => exportDialogStore.getState().openDialog(boardName) });

function ExportOverlay() {
  const opened = useExportDialog((s) => s.opened);
  if (!opened) return null;
  return (
    <Suspense fallback={null}>
      <ExportHost />
    </Suspense>
  );
}

export const contributions: Partial<ShellContributions> = { overlays: [ExportOverlay] };
