// Plugs sign-in into the shell: the auth state the root reads (and its start-up
// check), the signed-in user's id for the board order, the header user menu's
// account, the sign-in dialog and the notice of a sign-out's clean-up.
import { useMemo } from "react";
import { useStore } from "zustand";
import type { AuthInfo, ShellContributions, UserMenuAccount } from "@/app/contributions";
import { openSignIn } from "@/app/shell/signInDialogState";
import { shellClient } from "@/app/platform/core/shell";
import { notifications } from "@/app/notifications/notifications";
import { ACCOUNT_PAGE_URL } from "./auth/accountPage";
import { authStore, needsRefreshStore } from "./auth/authStore";
import { desktopAuth } from "./auth/runtime";
import { SignInOverlay } from "./auth/SignInOverlay";
import { useTeamBoardPurgeNotice } from "./auth/teamBoardPurgeNotice";
import { useDesktopAuth } from "./auth/useDesktopAuth";

function useAuth(): AuthInfo {
  const signedIn = useStore(authStore, (s) => s.isAuthenticated());
  const userId = useStore(authStore, (s) => s.session?.userId ?? null);
  const needsRefresh = useStore(needsRefreshStore, (s) => s.needsRefresh);
  return { signedIn, needsRefresh, userId, checkAuthStatus: desktopAuth.checkAuthStatus };
}

/** The page ends signed out either way; a core that kept the session says why. */
async function signOutAndReport(): Promise<void> {
  await desktopAuth.signOut();
  const error = authStore.getState().error;
  if (error) notifications.error("Sign out did not finish", error);
}

function useUserMenuAccount(): UserMenuAccount {
  const { isAuthenticated, email, isLoading } = useDesktopAuth();
  return useMemo(
    () => ({
      isAuthenticated,
      email,
      isLoading,
      openSignIn: () => openSignIn(),
      openAccountPage: () => shellClient.openUrl(ACCOUNT_PAGE_URL),
      requestSignOut: async () => desktopAuth.requestSignOut(),
      signOut: signOutAndReport,
    }),
    [isAuthenticated, email, isLoading],
  );
}

export const contributions: Partial<ShellContributions> = {
  useAuth,
  getViewerId: () => authStore.getState().session?.userId ?? null,
  useUserMenuAccount,
  overlays: [SignInOverlay],
  hooks: [useTeamBoardPurgeNotice],
};
