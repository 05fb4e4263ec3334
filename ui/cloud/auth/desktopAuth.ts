// The sign-in operations every screen uses: password sign-in and sign-up, the
// browser sign-in (and re-authentication, and its cancel), the reset mail,
// sign-out with the page's clean-up, and the status check with its
// generation rule (only the latest check writes). They keep the auth store
// and the needs-refresh flag; the commands and the page's board and settings
// stores come in as dependencies.
import type { StoreApi } from "zustand/vanilla";
import type { AuthSessionAnswer, AuthStatusAnswer, SignUpAnswer } from "../../app/platform/core/auth";
import type { LocalBoardsInfo } from "../../app/platform/core/userData";
import { CoreErrorCode, getErrorCode, getErrorMessage } from "../../app/platform/errors";
import { getSyncErrorMessage, SyncError, SyncErrorCode } from "../../app/errors/syncErrors";
import { oauthFailure } from "./authMessages";
import { profileOf, uiSession, type AuthStoreState, type NeedsRefreshState } from "./authStore";
import { createLogger } from "../../app/platform/logger";

const log = createLogger({ module: "useDesktopAuth" });
// A failed claim of local boards or a failed cancel of a browser sign-in does
// not stop anything the user is doing, so it stays in the page's console and
// never reaches the core's log.
const consoleLog = createLogger({ module: "useDesktopAuth", bridgeToCore: false });

export interface AuthCommands {
  signIn(email: string, password: string): Promise<AuthSessionAnswer>;
  signUp(email: string, password: string): Promise<SignUpAnswer>;
  resetPassword(email: string): Promise<unknown>;
  signInWithOAuth(provider: string, expectedUserId?: string): Promise<AuthSessionAnswer>;
  cancelOAuthSignIn(): Promise<unknown>;
  cancelOAuthSignInOnLeave(): Promise<unknown>;
  status(): Promise<AuthStatusAnswer>;
  signOut(): Promise<unknown>;
}

export interface LocalBoardCommands {
  checkLocalBoards(): Promise<LocalBoardsInfo>;
  claimLocalBoards(userId: string): Promise<unknown>;
}

/** What a change of account does to the rest of the page. */
export interface SessionEffects {
  clearOpenBoard(): void;
  clearLastActiveBoard(): void;
  /** Lists the active folder's boards into the sidebar (a failure is logged there). */
  reloadBoardList(): Promise<void>;
  /** The page's stores that belong to the account, each emptied on its own at sign-out. */
  signedOutResets: ReadonlyArray<() => void>;
  /** The last completed sync, if any since the page started. */
  lastSyncAt(): string | null;
  /** The warning shown when the status check failed. */
  statusCheckNotice(text: string): void;
}

export interface DesktopAuthDeps {
  commands: AuthCommands;
  localBoards: LocalBoardCommands;
  auth: StoreApi<AuthStoreState>;
  needsRefresh: StoreApi<NeedsRefreshState>;
  effects: SessionEffects;
}

export type AuthResult =
  | { success: true; requiresEmailConfirmation?: true; email?: string; message?: string }
  | { success: false; error?: string };

export const RESET_SENT = "If an account exists with this email, a password reset link has been sent.";
export const RESET_FAILED = "Could not send the password reset email. Please try again.";
export const SIGN_IN_FIRST = "Sign in first to confirm with a provider.";
export const SESSION_EXPIRED = "Your session has expired. Please sign in again.";
export const KEYRING_UNAVAILABLE = getSyncErrorMessage(new SyncError(SyncErrorCode.PLATFORM_KEYRING_UNAVAILABLE, ""));
/** How long a failed status check keeps its error in the store. */
export const STATUS_ERROR_MS = 5000;

export function createDesktopAuth({ commands, localBoards, auth, needsRefresh, effects }: DesktopAuthDeps) {
  const store = () => auth.getState();
  let generation = 0;

  async function claimLocalBoards(userId: string): Promise<boolean> {
    const info = await localBoards.checkLocalBoards();
    if (!info.hasLocalBoards && info.hasPendingSyncOperations !== true) return false;
    await localBoards.claimLocalBoards(userId);
    return true;
  }

  async function afterSignIn(session: AuthSessionAnswer): Promise<void> {
    try {
      await claimLocalBoards(session.userId);
    } catch (error) {
      consoleLog.error("Failed to claim local boards:", error);
    }
    needsRefresh.getState().setNeedsRefresh(false);
    store().setSession(uiSession(session.userId, session.expiresAt));
    store().setProfile(profileOf(session.userId, session.email));
    effects.clearLastActiveBoard();
    await effects.reloadBoardList();
  }

  async function withLoading(operation: string, run: () => Promise<AuthResult>): Promise<AuthResult> {
    store().setLoading(true);
    store().setError(null);
    try {
      return await run();
    } catch (thrown) {
      const error = getErrorMessage(thrown, "");
      log.error(`${operation} failed:`, error);
      store().setError(error);
      return { success: false, error };
    } finally {
      store().setLoading(false);
    }
  }

  return {
    signIn: (email: string, password: string) =>
      withLoading("sign_in", async () => {
        await afterSignIn(await commands.signIn(email, password));
        return { success: true };
      }),

    signUp: (email: string, password: string) =>
      withLoading("sign_up", async () => {
        const answer = await commands.signUp(email, password);
        if (answer.status === "confirmationRequired") return { success: true, requiresEmailConfirmation: true, email: answer.email };
        await afterSignIn(answer.session);
        return { success: true };
      }),

    async signInWithOAuth(provider: string): Promise<AuthResult> {
      store().setError(null);
      let session: AuthSessionAnswer;
      try {
        session = await commands.signInWithOAuth(provider);
      } catch (thrown) {
        const failure = oauthFailure(thrown);
        if (failure.error) {
          log.error("signInWithOAuth failed:", failure.error);
          store().setError(failure.error);
        }
        return failure;
      }
      store().setLoading(true);
      try {
        await afterSignIn(session);
      } finally {
        store().setLoading(false);
      }
      return { success: true };
    },

    async reauthenticateWithOAuth(provider: string): Promise<AuthResult> {
      const session = store().session;
      if (!store().isAuthenticated() || !session?.userId) return { success: false, error: SIGN_IN_FIRST };
      try {
        await commands.signInWithOAuth(provider, session.userId);
        return { success: true };
      } catch (thrown) {
        return oauthFailure(thrown);
      }
    },

    cancelOAuthSignIn(): void {
      commands.cancelOAuthSignIn().catch((error: unknown) => consoleLog.warn("cancel_oauth_sign_in failed:", error));
    },

    /** The same while the page goes away: the request must outlive the page. */
    cancelOAuthSignInOnLeave(): void {
      commands.cancelOAuthSignInOnLeave().catch((error: unknown) => consoleLog.warn("cancel_oauth_sign_in failed:", error));
    },

    async resetPassword(email: string): Promise<AuthResult> {
      try {
        await commands.resetPassword(email);
        return { success: true, message: RESET_SENT };
      } catch (thrown) {
        log.error("resetPassword failed:", getErrorMessage(thrown, ""));
        return { success: false, error: RESET_FAILED };
      }
    },

    /** Ends signed out whatever the core answered; a refusal stays as the store's error. */
    async signOut(): Promise<void> {
      store().setLoading(true);
      store().setError(null);
      try {
        effects.clearOpenBoard();
      } catch (error) {
        log.error("Pre-sign-out board clear failed:", error);
      }
      let failure: string | null = null;
      try {
        await commands.signOut();
      } catch (thrown) {
        failure = getErrorMessage(thrown, "");
        log.error("signOut failed:", failure);
      }
      store().clear();
      if (failure !== null) store().setError(failure);
      for (const reset of effects.signedOutResets) {
        try {
          reset();
        } catch (error) {
          log.error("Store clear failed:", error);
        }
      }
      needsRefresh.getState().setNeedsRefresh(false);
      await effects.reloadBoardList();
      store().setLoading(false);
    },

    requestSignOut: () => ({ requiresConfirmation: effects.lastSyncAt() !== null }),

    async checkAuthStatus(): Promise<void> {
      const mine = ++generation;
      const latest = () => mine === generation;
      store().setLoading(true);
      store().setError(null);
      try {
        const status = await commands.status();
        if (!latest()) return;
        // The user id alone says that the core holds a session: an account without an address is signed in too.
        const userId = status.isAuthenticated && typeof status.userId === "string" && status.userId !== "" ? status.userId : null;
        if (userId === null) {
          needsRefresh.getState().setNeedsRefresh(false);
          store().setSession(null);
          store().setProfile(null);
          return;
        }
        try {
          await claimLocalBoards(userId);
        } catch (error) {
          consoleLog.error("Failed to claim local boards on startup:", error);
        }
        if (!latest()) return;
        store().setSession(uiSession(userId));
        store().setProfile(profileOf(userId, status.email ?? ""));
        needsRefresh.getState().setNeedsRefresh(status.needsRefresh === true);
        // The restore has just chosen the user's folder; a list read before it showed `local/`.
        await effects.reloadBoardList();
      } catch (thrown) {
        if (!latest()) return;
        log.error("checkAuthStatus failed:", thrown);
        store().setStatus("unauthenticated");
        // Without a credential store nothing was stored and nothing expired: say what is missing instead.
        const keyringMissing = getErrorCode(thrown) === CoreErrorCode.PLATFORM_KEYRING_UNAVAILABLE;
        effects.statusCheckNotice(keyringMissing ? KEYRING_UNAVAILABLE : SESSION_EXPIRED);
        store().setError(getErrorMessage(thrown, ""));
        setTimeout(() => {
          if (latest()) store().setError(null);
        }, STATUS_ERROR_MS);
      } finally {
        if (latest()) store().setLoading(false);
      }
    },
  };
}

export type DesktopAuth = ReturnType<typeof createDesktopAuth>;
