// Whether the settings dialog is open, and the tab a caller asked for. The
// sidebar's and the header's "Settings" buttons open it (the publication
// dialog asks for the tab "team"); the dialog itself comes with ui/settings.
import { create } from "zustand";

export type SettingsTabId = "appearance" | "notes" | "todos" | "images" | "storage" | "account" | "sync" | "team";

interface SettingsDialogState {
  open: boolean;
  requestedTab: SettingsTabId | null;
}

export const useSettingsDialog = create<SettingsDialogState>(() => ({ open: false, requestedTab: null }));

export function openSettings(tab?: SettingsTabId): void {
  useSettingsDialog.setState({ open: true, requestedTab: tab ?? null });
}

/** Closing forgets the requested tab. */
export function closeSettings(): void {
  useSettingsDialog.setState({ open: false, requestedTab: null });
}
