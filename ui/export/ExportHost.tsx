// The export dialog as the shell shows it for the open board: the board's
// elements and theme, the export image cache while the dialog is open, and
// the export flow behind its primary button. Its choices live while a board
// is open (as long as the toolbar that opens it) and are shown again on reopening.
import { useEffect } from "react";
import { useBoardStore } from "@/boards/store/boardStore";
import { useAppStore } from "@/app/store/appStore";
import { shellClient } from "@/app/platform/core/shell";
import { notifications } from "@/app/notifications/notifications";
import { ExportModal } from "./ExportModal";
import { exportAsImage, exportAsPdf } from "./exporter";
import { exportDialogStore, useExportDialog } from "./exportStore";
import { handleExport, type ExportFlowDeps } from "./flow";
import { useExportImageCache } from "./imageCache";
import type { ExportOptions } from "./options";
import { createLogger } from "@/app/platform/logger";

const log = createLogger({ module: "ToolbarDesktop" });

const NO_ELEMENTS: never[] = [];

const flowDeps: ExportFlowDeps = {
  shell: shellClient,
  exportAsImage: (elements, options) => exportAsImage(elements, options),
  exportAsPdf: (elements, options) => exportAsPdf(elements, options),
  notifySuccess: (title, message) => void notifications.success(title, message),
  notifyError: (title, message) => void notifications.error(title, message),
  setExporting: (exporting) => exportDialogStore.getState().setExporting(exporting),
};

export default function ExportHost() {
  const open = useExportDialog((s) => s.open);
  const boardName = useExportDialog((s) => s.boardName);
  const choices = useExportDialog((s) => s.choices);
  const exporting = useExportDialog((s) => s.exporting);
  const elements = useBoardStore((s) => s.elements);
  const hasBoard = useBoardStore((s) => s.currentBoard !== null);
  const theme = useAppStore((s) => s.theme);
  const cache = useExportImageCache(open ? elements : NO_ELEMENTS, open);
  const { close, setChoices } = exportDialogStore.getState();

  useEffect(() => {
    if (!hasBoard) exportDialogStore.getState().reset();
  }, [hasBoard]);

  const onExport = async (options: ExportOptions) => {
    try {
      const result = await handleExport({ elements, theme, imageCache: cache.images, boardName }, options, flowDeps);
      if (!result.keepModalOpen) close();
    } catch (error) {
      log.warn("export failed unexpectedly:", error);
      close();
    }
  };

  return (
    <ExportModal
      isOpen={open}
      onClose={close}
      onExport={onExport}
      elements={elements}
      isExporting={exporting}
      isPreparing={cache.isLoading}
      choices={choices}
      onChoicesChange={setChoices}
    />
  );
}
