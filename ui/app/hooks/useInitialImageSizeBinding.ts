// Hands the device setting `initialImageSize` (value, time of change, owner)
// to the preference sync of the settings subsystem, with the signed-in user's
// id and the account-preference commands. Without a preference sync (or while
// signed out, when it has nothing to do) the setting stays on the device.
import { useMemo } from "react";
import { useStore } from "zustand";
import { accountClient } from "../platform/core/account";
import { globalSettings, type InitialImageSize } from "../settings/globalSettings";

export interface PreferencesAdapter {
  fetchPreferences(userId: string): Promise<unknown>;
  savePreferences(userId: string, preferences: unknown): Promise<void>;
}

export interface PreferenceSyncInput {
  userId: string | null;
  adapter: PreferencesAdapter;
  local: { value: InitialImageSize; updatedAt: number; ownerId: string | null };
  apply(value: InitialImageSize, updatedAt: number, ownerId: string): void;
  setOwner(ownerId: string | null): void;
}

/** The preference sync hook of the settings subsystem. */
export type PreferenceSyncHook = (input: PreferenceSyncInput) => void;

export const accountPreferences: PreferencesAdapter = {
  fetchPreferences: (userId) => accountClient.preferences(userId),
  savePreferences: async (userId, preferences) => {
    await accountClient.savePreferences(userId, preferences);
  },
};

export function useInitialImageSizeBinding(userId: string | null, usePreferenceSync: PreferenceSyncHook | undefined): void {
  const store = globalSettings();
  const value = useStore(store, (s) => s.initialImageSize);
  const updatedAt = useStore(store, (s) => s.initialImageSizeUpdatedAt);
  const ownerId = useStore(store, (s) => s.initialImageSizeOwnerId);
  const local = useMemo(() => ({ value, updatedAt, ownerId }), [value, updatedAt, ownerId]);
  usePreferenceSync?.({
    userId,
    adapter: accountPreferences,
    local,
    apply: (v, at, owner) => store.getState().applySyncedInitialImageSize(v, at, owner),
    setOwner: (owner) => store.getState().setInitialImageSizeOwner(owner),
  });
}
