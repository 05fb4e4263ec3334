/** Whether the export dialog is open, for which board, and the choices it shows again when reopened. */
import { createStore, useStore } from "zustand";
import { INITIAL_CHOICES, type ExportChoices } from "./options";

export interface ExportDialogState {
  open: boolean;
  /** Opened at least once: the dialog's chunk is loaded and stays mounted. */
  opened: boolean;
  boardName: string;
  choices: ExportChoices;
  /** True while the exporter draws and encodes. */
  exporting: boolean;
  openDialog(boardName: string): void;
  close(): void;
  setChoices(choices: ExportChoices): void;
  setExporting(exporting: boolean): void;
  /** The board page went away: the dialog closes and forgets its choices. */
  reset(): void;
}

export const exportDialogStore = createStore<ExportDialogState>()((set) => ({
  open: false,
  opened: false,
  boardName: "",
  choices: INITIAL_CHOICES,
  exporting: false,
  openDialog: (boardName) => set({ open: true, opened: true, boardName }),
  close: () => set({ open: false }),
  setChoices: (choices) => set({ choices }),
  setExporting: (exporting) => set({ exporting }),
  reset: () => set({ open: false, choices: INITIAL_CHOICES }),
}));

export function useExportDialog<T>(select: (state: ExportDialogState) => T): T {
  return useStore(exportDialogStore, select);
}
