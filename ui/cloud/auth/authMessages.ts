// The short texts the sign-in screens show for a failure: the mapping of a
// core text for the forms, and the mapping of a browser sign-in's coded
// failure (which the screens show unchanged).
import { CoreErrorCode, getErrorCode, getErrorMessage } from "../../app/platform/errors";

const INVALID_CREDENTIALS = "Invalid email or password";
const TOO_MANY_SOON = "Too many attempts. Please try again in a few minutes.";
const CONNECTION = "Connection error. Please check your internet and try again.";

/** First key the text contains (case-insensitively) gives the shown text. */
const FORM_ERROR_TEXTS: ReadonlyArray<readonly [string, string]> = [
  ["Invalid login credentials", INVALID_CREDENTIALS],
  ["invalid_credentials", INVALID_CREDENTIALS],
  ["Email not confirmed", "Please check your email to confirm your account"],
  ["Request rate limit reached", TOO_MANY_SOON],
  ["rate_limit_exceeded", TOO_MANY_SOON],
  ["Unable to validate email address", "Please enter a valid email address"],
  ["User already registered", "An account with this email already exists"],
  ["Email rate limit exceeded", "Too many attempts. Please try again later."],
  ["Network request failed", CONNECTION],
  ["fetch failed", CONNECTION],
];

const MAX_SHOWN = 200;
const CUT_AT = 197;

/** The text a form shows for a failure: tags removed, known server texts replaced, long texts cut. */
export function formErrorText(text: string | null | undefined): string {
  const plain = (text ?? "").replace(/<[^>]*>/g, "");
  const lower = plain.toLowerCase();
  const known = FORM_ERROR_TEXTS.find(([key]) => lower.includes(key.toLowerCase()));
  if (known) return known[1];
  return plain.length > MAX_SHOWN ? `${plain.slice(0, CUT_AT)}...` : plain;
}

const PROVIDER_CODE_TEXTS: Record<string, string> = {
  signup_disabled: "New sign-ups are currently disabled.",
  user_banned: "This account has been suspended.",
  provider_email_needs_verification: "Please verify your email address with the provider, then try again.",
  email_address_not_authorized: "This email address is not allowed to sign in.",
};
const PROVIDER_ERROR_TEXTS: Record<string, string> = { access_denied: "Sign-in was cancelled." };
const PROVIDER_FALLBACK = "Could not sign in with that provider. Please try again.";

/** The text for a sign-in the provider refused: its error code first, then its error, else the fallback. */
export function providerErrorText(error: string, errorCode: string | null): string {
  if (errorCode && Object.hasOwn(PROVIDER_CODE_TEXTS, errorCode)) return PROVIDER_CODE_TEXTS[errorCode]!;
  if (Object.hasOwn(PROVIDER_ERROR_TEXTS, error)) return PROVIDER_ERROR_TEXTS[error]!;
  return PROVIDER_FALLBACK;
}

export interface SignInFailure {
  success: false;
  error?: string;
}

const PROVIDER_PREFIX = `${CoreErrorCode.OAUTH_PROVIDER_ERROR}:`;

/** The result of a failed browser sign-in; a cancelled one carries no text. */
export function oauthFailure(thrown: unknown): SignInFailure {
  const text = getErrorMessage(thrown, "");
  switch (getErrorCode(thrown)) {
    case CoreErrorCode.OAUTH_CANCELLED:
      return { success: false };
    case CoreErrorCode.OAUTH_ACCOUNT_MISMATCH:
      return {
        success: false,
        error: "You signed in with a different account, so nothing was changed. Sign in again with the account you are using here.",
      };
    case CoreErrorCode.OAUTH_TIMEOUT:
      return { success: false, error: "Sign-in timed out. Please try again." };
    case CoreErrorCode.OAUTH_PROVIDER_ERROR:
      if (text.startsWith(PROVIDER_PREFIX)) {
        const rest = text.slice(PROVIDER_PREFIX.length);
        const colon = rest.indexOf(":");
        const error = colon === -1 ? rest : rest.slice(0, colon);
        const code = colon === -1 ? "" : rest.slice(colon + 1);
        return { success: false, error: providerErrorText(error, code === "" ? null : code) };
      }
      return { success: false, error: text };
    default:
      return { success: false, error: text };
  }
}
