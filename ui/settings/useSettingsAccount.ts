// Who is signed in, as the settings dialog shows it: the sign-in screens'
// auth state.
import { useMemo } from "react";
import { useDesktopAuth } from "@/cloud/auth/useDesktopAuth";

export interface SettingsAccount {
  signedIn: boolean;
  userId: string | null;
  email: string | null;
}

export function useSettingsAccount(): SettingsAccount {
  const { isAuthenticated, userId, email } = useDesktopAuth();
  return useMemo(
    () => (isAuthenticated ? { signedIn: true, userId, email } : { signedIn: false, userId: null, email: null }),
    [isAuthenticated, userId, email],
  );
}
