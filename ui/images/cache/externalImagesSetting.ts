/**
 * The `allowExternalImages` setting as the image loader reads it: from the
 * device settings store, followed live when the setting changes.
 */
import { globalSettings, useGlobalSettings } from "@/app/settings/globalSettings";

export function readAllowExternalImages(): boolean {
  return globalSettings().getState().allowExternalImages;
}

export function useAllowExternalImages(): boolean {
  return useGlobalSettings((s) => s.allowExternalImages);
}
