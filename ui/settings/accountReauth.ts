// Signing in again in the browser to confirm an account action, as the
// account screen needs it: the browser sign-in with the signed-in user as the
// expected account, its coded failures turned into the user's texts, and its
// cancellation.
import { accountDataClient } from "@/app/platform/core/accountData";
import { getErrorMessage } from "@/app/platform/errors";
import type { OAuthProvider, SignInResult } from "@/cloud/auth/OAuthProviderButtons";

export const NOT_SIGNED_IN_TEXT = "Sign in first to confirm with a provider.";
const MISMATCH_TEXT = "You signed in with a different account, so nothing was changed. Sign in again with the account you are using here.";
const TIMEOUT_TEXT = "Sign-in timed out. Please try again.";

export function reauthFailureText(text: string): string | undefined {
  if (text.startsWith("OAUTH_CANCELLED")) return undefined;
  if (text.startsWith("OAUTH_ACCOUNT_MISMATCH")) return MISMATCH_TEXT;
  if (text.startsWith("OAUTH_TIMEOUT")) return TIMEOUT_TEXT;
  return text;
}

export async function reauthenticateWithOAuth(userId: string | null, provider: OAuthProvider): Promise<SignInResult> {
  if (!userId) return { success: false, error: NOT_SIGNED_IN_TEXT };
  try {
    await accountDataClient.signInWithOAuth(provider, userId);
    return { success: true };
  } catch (failure) {
    const error = reauthFailureText(getErrorMessage(failure, ""));
    return error === undefined ? { success: false } : { success: false, error };
  }
}

export function cancelOAuthSignIn(): void {
  accountDataClient.cancelOAuthSignIn().catch((error: unknown) => console.warn("[useDesktopAuth] cancel_oauth_sign_in failed:", error));
}
