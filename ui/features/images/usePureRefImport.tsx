// The PureRef import wired to the window: the board commands, the image store
// and the settings as its dependencies, the native picker, the board list
// reloaded and the new board opened after an import, conversions that finish
// later applied to the open board (or to the board's file); and the new-board
// menu's entry with its dialog.
import { useMemo, useState, useSyncExternalStore, type ReactNode } from "react";
import { useStore } from "zustand";
import type { DialogAdapter, FileAdapter, ImageStorageAdapter } from "@/app/platform/adapters/types";
import { useAdapters } from "@/app/platform/AdapterProvider";
import { notifications } from "@/app/notifications/notifications";
import { globalSettings } from "@/app/settings/globalSettings";
import type { Board } from "@/app/records/board";
import type { NewBoardImportEntry } from "@/app/contributions";
import { boards, storageService } from "@/boards/runtime";
import { boardStore } from "@/boards/store/boardStore";
import { runSilently } from "@/features/history/scopes";
import { createImageBackend } from "@/images/import/imageBackend";
import type { PureRefImportDeps } from "@/images/pureref/importBoard";
import { createPureRefImporter, pureRefImportState, renameImportedElement, type ConversionTarget, type ImportedOpening, type PickedFile } from "./pureRefImport";
import { PureRefImportDialog } from "./PureRefImportDialog";

export const DESKTOP_STORAGE_NOTE = "Its images are saved with your other boards on this computer.";

export function desktopPureRefDeps(imageStorage: ImageStorageAdapter): PureRefImportDeps {
  const backend = createImageBackend(imageStorage);
  return {
    createBoard: (name) => storageService.createBoard(name),
    saveBoard: ({ board, elements }) => storageService.saveBoard({ board, elements }),
    deleteBoard: (id) => storageService.deleteBoard(id),
    imageBackendFor: () => backend,
    getSaveHints: () => {
      const imageFormat = globalSettings().getState().imageFormat;
      return { imageFormat, backgroundConversion: imageFormat === "webp" };
    },
  };
}

/** The shell's open dialog for one ".pur" file, read whole; null when cancelled. */
export async function pickPureRefFile(dialog: DialogAdapter, file: FileAdapter): Promise<PickedFile | null> {
  const chosen = await dialog.openFiles({ multiple: false, filters: [{ name: "PureRef board", extensions: ["pur"] }], title: "Import PureRef board" });
  const path = chosen?.[0];
  if (!path) return null;
  return { bytes: await file.readFile(path), name: path };
}

// Renames of boards that are not open are written one after another.
let fileRenames: Promise<unknown> = Promise.resolve();

export const boardConversions: ConversionTarget = {
  renameElement(boardId, elementId, url) {
    const state = boardStore.store.getState();
    if (state.currentBoard?.id === boardId) {
      if (state.elements.some((e) => e.id === elementId)) {
        runSilently(() => boardStore.actions.updateElement(elementId, { src: url, pendingOptimization: false }));
      }
      return;
    }
    const write = fileRenames.then(async () => {
      const data = await storageService.getBoard(boardId);
      const elements = renameImportedElement(data.elements as never, elementId, url);
      if (elements) await storageService.saveBoard({ ...data, elements });
    });
    fileRenames = write.catch(() => undefined);
    return write;
  },
};

/** Lists and opens the new board; a board that does not open is told in the import's own toast. */
async function openImported(board: Board): Promise<ImportedOpening> {
  await boards.reloadBoards("PureRef import");
  return boards.loadBoardData(board.id, true, { notify: false });
}

const subscribeImporting = (listener: () => void) => pureRefImportState.subscribe(listener);
const importingNow = () => pureRefImportState.getState().importing;

/** The import with its dialog state, as the sidebar and the board page use it. */
export function usePureRefImport(options: { withPicker?: boolean } = {}) {
  const { imageStorage, dialog, file } = useAdapters();
  const [isDialogOpen, setDialogOpen] = useState(false);
  const isImporting = useSyncExternalStore(subscribeImporting, importingNow, importingNow);
  const importer = useMemo(
    () =>
      createPureRefImporter({
        getDeps: () => desktopPureRefDeps(imageStorage),
        notifications,
        onImported: openImported,
        conversions: boardConversions,
        ...(options.withPicker ? { pickFile: () => pickPureRefFile(dialog, file) } : {}),
      }),
    [imageStorage, dialog, file, options.withPicker],
  );
  return {
    isDialogOpen,
    openDialog: () => setDialogOpen(true),
    closeDialog: () => setDialogOpen(false),
    isImporting,
    importFile: importer.importFile,
    chooseFileAndImport: () => importer.chooseFileAndImport(() => setDialogOpen(false)),
  };
}

/** The new-board menu's "Import PureRef board…" and its dialog. */
export function usePureRefNewBoardEntry(): NewBoardImportEntry {
  const flow = usePureRefImport({ withPicker: true });
  const busy = useStore(pureRefImportState, (s) => s.importing);
  const dialog: ReactNode = (
    <PureRefImportDialog
      open={flow.isDialogOpen}
      onOpenChange={(open) => (open ? flow.openDialog() : flow.closeDialog())}
      onChooseFile={() => void flow.chooseFileAndImport()}
      storageNote={DESKTOP_STORAGE_NOTE}
      busy={busy}
    />
  );
  return { label: "Import PureRef board…", open: flow.openDialog, dialog };
}
