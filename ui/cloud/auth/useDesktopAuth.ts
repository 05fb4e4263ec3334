// The sign-in hook of every screen: the store's values and the window's
// sign-in operations.
import { useStore } from "zustand";
import { authStore, needsRefreshStore } from "./authStore";
import { desktopAuth } from "./runtime";

export function useDesktopAuth() {
  const status = useStore(authStore, (s) => s.status);
  const isAuthenticated = useStore(authStore, (s) => s.isAuthenticated());
  const session = useStore(authStore, (s) => s.session);
  const profile = useStore(authStore, (s) => s.profile);
  const isLoading = useStore(authStore, (s) => s.isLoading);
  const error = useStore(authStore, (s) => s.error);
  const needsRefresh = useStore(needsRefreshStore, (s) => s.needsRefresh);
  return {
    ...desktopAuth,
    status,
    isAuthenticated,
    isLoading,
    error,
    email: profile?.email || null,
    userId: session?.userId ?? null,
    displayName: profile?.displayName ?? null,
    needsRefresh,
  };
}

export type DesktopAuthHook = ReturnType<typeof useDesktopAuth>;
