// The core's sign-in commands, typed: password sign-in and sign-up, the
// password-reset mail, the browser sign-in and its cancel, the session status
// and sign-out. The page's one way to them; each call rejects with the
// transport's `CoreError` (the core's text unchanged). No answer carries a token.
import { invoke } from "../transport";

/** A signed-in session as the core answers it. */
export interface AuthSessionAnswer {
  userId: string;
  expiresAt: string;
  email: string;
}

export type SignUpAnswer =
  | { status: "signedIn"; session: AuthSessionAnswer }
  | { status: "confirmationRequired"; email: string };

export interface AuthStatusAnswer {
  isAuthenticated: boolean;
  userId?: string;
  email?: string;
  needsRefresh: boolean;
}

export const authClient = {
  signIn: (email: string, password: string) => invoke<AuthSessionAnswer>("sign_in", { email, password }),
  signUp: (email: string, password: string) => invoke<SignUpAnswer>("sign_up", { email, password }),
  resetPassword: (email: string) => invoke<null>("reset_password", { email }),
  /** The browser sign-in; with `expectedUserId` a session of any other account is refused. */
  signInWithOAuth: (provider: string, expectedUserId?: string) =>
    invoke<AuthSessionAnswer>("sign_in_with_oauth", expectedUserId === undefined ? { provider } : { provider, expectedUserId }),
  cancelOAuthSignIn: () => invoke<null>("cancel_oauth_sign_in"),
  /** The same, sent so that it still reaches the core while the page goes away (a reload). */
  cancelOAuthSignInOnLeave: () => invoke<null>("cancel_oauth_sign_in", {}, { keepalive: true }),
  /** Restores the stored session (refreshing it when due) and answers who is signed in. */
  status: () => invoke<AuthStatusAnswer>("get_auth_status"),
  signOut: () => invoke<null>("sign_out"),
};
