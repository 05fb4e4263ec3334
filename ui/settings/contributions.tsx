// Plugs the settings into the shell: the settings dialog (a chunk of its
// own, loaded when first opened from a "Settings" button) and the sync of
// the initial image size with the account.
import { lazy, Suspense } from "react";
import type { ShellContributions } from "@/app/contributions";
import { closeSettings, useSettingsDialog } from "@/app/shell/settingsDialogState";
import { useInitialImageSizeSync } from "./initialImageSizeSync";

const SettingsDialog = lazy(() => import("./SettingsDialog"));

function SettingsOverlay() {
  const open = useSettingsDialog((s) => s.open);
  const requestedTab = useSettingsDialog((s) => s.requestedTab);
  if (!open) return null;
  return (
    <Suspense fallback={null}>
      <SettingsDialog open={open} requestedTab={requestedTab} onClose={closeSettings} />
    </Suspense>
  );
}

export const contributions: Partial<ShellContributions> = {
  overlays: [SettingsOverlay],
  usePreferenceSync: useInitialImageSizeSync,
};
