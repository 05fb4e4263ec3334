// The core's account commands: the user context, the access token and the
// account preferences (the sign-in commands are in `auth.ts`). Typed, and the
// page's one way to them; each call rejects with the transport's `CoreError`
// (the core's text unchanged).
import { invoke } from "../transport";

export const accountClient = {
  /** The signed-in user's id, or "local" while signed out. */
  userContext: () => invoke<unknown>("get_user_context"),
  accessToken: () => invoke<unknown>("get_access_token"),
  preferences: (userId: string) => invoke<unknown>("get_account_preferences", { userId }),
  savePreferences: (userId: string, preferences: unknown) => invoke<void>("set_account_preferences", { userId, preferences }),
};
