// The core's account commands the page uses before the cloud screens arrive:
// the sign-in status, the user context, the access token and the account
// preferences. Typed, and the page's one way to them; each call rejects with
// the transport's `CoreError` (the core's text unchanged).
import { invoke } from "../transport";

export interface AuthStatus {
  isAuthenticated?: boolean;
  userId?: string;
  email?: string;
  needsRefresh?: boolean;
}

export const accountClient = {
  authStatus: () => invoke<AuthStatus | null>("get_auth_status"),
  /** The signed-in user's id, or "local" while signed out. */
  userContext: () => invoke<unknown>("get_user_context"),
  accessToken: () => invoke<unknown>("get_access_token"),
  preferences: (userId: string) => invoke<unknown>("get_account_preferences", { userId }),
  savePreferences: (userId: string, preferences: unknown) => invoke<void>("set_account_preferences", { userId, preferences }),
};
