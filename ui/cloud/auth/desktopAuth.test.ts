import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CoreError } from "../../app/platform/errors";
import { installFakeCore } from "../../app/testing/fakeCore";
import type { AuthStatusAnswer } from "../../app/platform/core/auth";
import { createAuthStore, createNeedsRefreshStore, uiSession } from "./authStore";
import {
  createDesktopAuth,
  KEYRING_UNAVAILABLE,
  RESET_FAILED,
  SESSION_EXPIRED,
  SIGN_IN_FIRST,
  STATUS_ERROR_MS,
  type AuthCommands,
  type SessionEffects,
} from "./desktopAuth";

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const session = { userId: "user-1", expiresAt: "2030-01-01T10:00:00+00:00", email: "ann@example.com" };

function setup(overrides: Partial<AuthCommands> = {}, local = { hasLocalBoards: false, boardCount: 0, imageCount: 0, hasPendingSyncOperations: false }) {
  const calls: string[] = [];
  const commands: AuthCommands = {
    signIn: vi.fn(async () => session),
    signUp: vi.fn(async () => ({ status: "signedIn" as const, session })),
    resetPassword: vi.fn(async () => null),
    signInWithOAuth: vi.fn(async () => session),
    cancelOAuthSignIn: vi.fn(async () => null),
    cancelOAuthSignInOnLeave: vi.fn(async () => null),
    status: vi.fn(async (): Promise<AuthStatusAnswer> => ({ isAuthenticated: false, needsRefresh: false })),
    signOut: vi.fn(async () => null),
    ...overrides,
  };
  const localBoards = {
    checkLocalBoards: vi.fn(async () => local),
    claimLocalBoards: vi.fn(async (userId: string) => void calls.push(`claim ${userId}`)),
  };
  const effects: SessionEffects = {
    clearOpenBoard: vi.fn(() => void calls.push("clear open board")),
    clearLastActiveBoard: vi.fn(() => void calls.push("clear last active")),
    reloadBoardList: vi.fn(async () => void calls.push("reload")),
    signedOutResets: [
      () => void calls.push("reset a"),
      () => {
        throw new Error("store broke");
      },
      () => void calls.push("reset c"),
    ],
    lastSyncAt: vi.fn(() => null),
    statusCheckNotice: vi.fn(),
  };
  const auth = createAuthStore(() => Date.parse("2030-01-01T09:50:00+00:00"));
  const needsRefresh = createNeedsRefreshStore();
  const ops = createDesktopAuth({ commands, localBoards, auth, needsRefresh, effects });
  return { ops, commands, localBoards, effects, auth, needsRefresh, calls };
}

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("sign-in and sign-up", () => {
  it("signs in: claims local boards, keeps the session without tokens, reloads the list", async () => {
    const t = setup({}, { hasLocalBoards: true, boardCount: 2, imageCount: 0, hasPendingSyncOperations: false });
    t.needsRefresh.getState().setNeedsRefresh(true);
    expect(await t.ops.signIn("ann@example.com", "pw")).toEqual({ success: true });
    const state = t.auth.getState();
    expect(state.status).toBe("authenticated");
    expect(state.session).toEqual({ userId: "user-1", accessToken: "", refreshToken: "", expiresAt: session.expiresAt });
    expect(state.profile).toEqual({ userId: "user-1", email: "ann@example.com", displayName: "ann" });
    expect(state.isLoading).toBe(false);
    expect(t.needsRefresh.getState().needsRefresh).toBe(false);
    expect(t.calls).toEqual(["claim user-1", "clear last active", "reload"]);
  });

  it("claims for pending sync work alone, and a failing claim still ends signed in", async () => {
    const t = setup({}, { hasLocalBoards: false, boardCount: 0, imageCount: 0, hasPendingSyncOperations: true });
    const core = installFakeCore();
    t.localBoards.claimLocalBoards.mockRejectedValueOnce(new CoreError("Failed to move boards"));
    expect(await t.ops.signIn("ann@example.com", "pw")).toEqual({ success: true });
    expect(t.localBoards.claimLocalBoards).toHaveBeenCalledWith("user-1");
    expect(t.auth.getState().status).toBe("authenticated");
    // The sign-in goes on, so the failed claim stays in the page's console.
    expect(console.error).toHaveBeenCalledWith(expect.stringMatching(/\[useDesktopAuth\]$/), "Failed to claim local boards:", expect.any(CoreError));
    expect(core.logLines()).toEqual([]);
  });

  it("a refused sign-in answers the core's text and keeps it as the error", async () => {
    const t = setup({ signIn: vi.fn(async () => Promise.reject(new CoreError("Invalid email or password"))) });
    const core = installFakeCore();
    expect(await t.ops.signIn("ann@example.com", "bad")).toEqual({ success: false, error: "Invalid email or password" });
    expect(core.logLines()).toEqual([{ level: 5, message: '[useDesktopAuth] sign_in failed: "Invalid email or password"' }]);
    expect(t.auth.getState()).toMatchObject({ status: "unknown", session: null, error: "Invalid email or password", isLoading: false });
  });

  it("a sign-up that waits for confirmation changes nothing", async () => {
    const t = setup({ signUp: vi.fn(async () => ({ status: "confirmationRequired" as const, email: "ann@example.com" })) });
    expect(await t.ops.signUp("ann@example.com", "GoodPassword12")).toEqual({ success: true, requiresEmailConfirmation: true, email: "ann@example.com" });
    expect(t.auth.getState()).toMatchObject({ status: "unknown", session: null, profile: null });
    expect(t.calls).toEqual([]);
  });

  it("a sign-up with a session signs in", async () => {
    const t = setup();
    expect(await t.ops.signUp("ann@example.com", "GoodPassword12")).toEqual({ success: true });
    expect(t.auth.getState().isAuthenticated()).toBe(true);
  });

  it("the reset answers the generic texts, never the core's", async () => {
    const t = setup();
    expect(await t.ops.resetPassword("ann@example.com")).toEqual({
      success: true,
      message: "If an account exists with this email, a password reset link has been sent.",
    });
    t.commands.resetPassword = vi.fn(async () => Promise.reject(new CoreError("Invalid email format")));
    const again = createDesktopAuth({ commands: t.commands, localBoards: t.localBoards, auth: t.auth, needsRefresh: t.needsRefresh, effects: t.effects });
    expect(await again.resetPassword("not-an-address")).toEqual({ success: false, error: RESET_FAILED });
  });
});

describe("browser sign-in", () => {
  it("signs in like a password sign-in; a cancel answers no text and stores none", async () => {
    const t = setup();
    expect(await t.ops.signInWithOAuth("google")).toEqual({ success: true });
    expect(t.commands.signInWithOAuth).toHaveBeenCalledWith("google");
    expect(t.auth.getState().isAuthenticated()).toBe(true);

    const c = setup({ signInWithOAuth: vi.fn(async () => Promise.reject(new CoreError("OAUTH_CANCELLED: sign-in was cancelled"))) });
    expect(await c.ops.signInWithOAuth("google")).toEqual({ success: false });
    expect(c.auth.getState().error).toBeNull();
  });

  it("a mapped failure is stored as the error", async () => {
    const t = setup({ signInWithOAuth: vi.fn(async () => Promise.reject(new CoreError("OAUTH_TIMEOUT: no sign-in callback within 300s"))) });
    expect(await t.ops.signInWithOAuth("google")).toEqual({ success: false, error: "Sign-in timed out. Please try again." });
    expect(t.auth.getState().error).toBe("Sign-in timed out. Please try again.");
  });

  it("re-authentication needs a signed-in user, passes its id and changes no state", async () => {
    const t = setup();
    expect(await t.ops.reauthenticateWithOAuth("google")).toEqual({ success: false, error: SIGN_IN_FIRST });
    expect(t.commands.signInWithOAuth).not.toHaveBeenCalled();

    t.auth.getState().setSession(uiSession("user-1"));
    const before = t.auth.getState();
    expect(await t.ops.reauthenticateWithOAuth("google")).toEqual({ success: true });
    expect(t.commands.signInWithOAuth).toHaveBeenCalledWith("google", "user-1");
    expect(t.auth.getState()).toBe(before);
  });

  it("a failing cancel is only logged", async () => {
    const t = setup({ cancelOAuthSignIn: vi.fn(async () => Promise.reject(new CoreError("gone"))) });
    expect(() => t.ops.cancelOAuthSignIn()).not.toThrow();
    await Promise.resolve();
    expect(t.commands.cancelOAuthSignIn).toHaveBeenCalledTimes(1);
  });
});

describe("sign-out", () => {
  it("clears every store even when the core refuses, and keeps the refusal as the error", async () => {
    const t = setup({ signOut: vi.fn(async () => Promise.reject(new CoreError("PLATFORM_KEYRING_UNAVAILABLE: Failed to delete refresh token"))) });
    t.auth.getState().setSession(uiSession("user-1"));
    t.needsRefresh.getState().setNeedsRefresh(true);
    await t.ops.signOut();
    expect(t.auth.getState()).toMatchObject({ status: "unauthenticated", session: null, profile: null, isLoading: false });
    expect(t.auth.getState().error).toMatch(/^PLATFORM_KEYRING_UNAVAILABLE/);
    expect(t.needsRefresh.getState().needsRefresh).toBe(false);
    // Each reset runs on its own: a failing one does not stop the next; the local list is shown last.
    expect(t.calls).toEqual(["clear open board", "reset a", "reset c", "reload"]);
  });

  it("asks for confirmation only after a completed sync", () => {
    const t = setup();
    expect(t.ops.requestSignOut()).toEqual({ requiresConfirmation: false });
    vi.mocked(t.effects.lastSyncAt).mockReturnValue("2030-01-01T09:00:00+00:00");
    expect(t.ops.requestSignOut()).toEqual({ requiresConfirmation: true });
  });
});

describe("the status check", () => {
  it.each<[string, AuthStatusAnswer, { status: string; userId: string | null; email?: string; needsRefresh: boolean }]>([
    ["signed in", { isAuthenticated: true, userId: "user-1", email: "ann@example.com", needsRefresh: false }, { status: "authenticated", userId: "user-1", email: "ann@example.com", needsRefresh: false }],
    ["signed in, refresh owed", { isAuthenticated: true, userId: "user-1", email: "ann@example.com", needsRefresh: true }, { status: "authenticated", userId: "user-1", email: "ann@example.com", needsRefresh: true }],
    // The core holds a session for an account without an address: the id alone decides.
    ["signed in without an address", { isAuthenticated: true, userId: "user-1", needsRefresh: false }, { status: "authenticated", userId: "user-1", email: "", needsRefresh: false }],
    ["signed out", { isAuthenticated: false, needsRefresh: false }, { status: "unauthenticated", userId: null, needsRefresh: false }],
    ["authenticated without a user id", { isAuthenticated: true, email: "ann@example.com", needsRefresh: true }, { status: "unauthenticated", userId: null, needsRefresh: false }],
  ])("%s", async (_name, answer, expected) => {
    const t = setup({ status: vi.fn(async () => answer) });
    t.needsRefresh.getState().setNeedsRefresh(true);
    await t.ops.checkAuthStatus();
    const state = t.auth.getState();
    expect(state.status).toBe(expected.status);
    expect(state.session?.userId ?? null).toBe(expected.userId);
    expect(state.profile?.email).toBe(expected.email);
    expect(t.needsRefresh.getState().needsRefresh).toBe(expected.needsRefresh);
    expect(state.isLoading).toBe(false);
    if (expected.userId) {
      expect(state.session?.expiresAt).toBe("");
      expect(state.isSessionExpired()).toBe(false);
      expect(t.effects.reloadBoardList).toHaveBeenCalled();
    }
  });

  it.each([
    // No credential store: the notice names what is missing, not an expiry.
    ["PLATFORM_KEYRING_UNAVAILABLE: Keyring read timed out after 5s", KEYRING_UNAVAILABLE],
    ["PLATFORM_KEYRING_UNAVAILABLE: Failed to read refresh token: Cannot autolaunch D-Bus without X11 $DISPLAY", KEYRING_UNAVAILABLE],
    ["Could not reach the authentication server. Check your connection and try again.", SESSION_EXPIRED],
    ["Failed to restore PLATFORM_KEYRING_UNAVAILABLE later in the text", SESSION_EXPIRED],
  ])("a check rejected with %j ends signed out with one notice and drops its error after 5 s", async (text, notice) => {
    vi.useFakeTimers();
    const t = setup({ status: vi.fn(async () => Promise.reject(new CoreError(text))) });
    await t.ops.checkAuthStatus();
    expect(t.auth.getState().status).toBe("unauthenticated");
    expect(t.effects.statusCheckNotice).toHaveBeenCalledTimes(1);
    expect(t.effects.statusCheckNotice).toHaveBeenCalledWith(notice);
    expect(console.error).toHaveBeenCalledTimes(1);
    expect(t.auth.getState().error).toBe(text);
    await vi.advanceTimersByTimeAsync(STATUS_ERROR_MS);
    expect(t.auth.getState().error).toBeNull();
  });

  it("only the latest of overlapping checks writes", async () => {
    const first = deferred<AuthStatusAnswer>();
    const second = deferred<AuthStatusAnswer>();
    const t = setup({ status: vi.fn().mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise) });
    const a = t.ops.checkAuthStatus();
    const b = t.ops.checkAuthStatus();
    second.resolve({ isAuthenticated: false, needsRefresh: false });
    await b;
    expect(t.auth.getState().isLoading).toBe(false);
    first.resolve({ isAuthenticated: true, userId: "user-1", email: "ann@example.com", needsRefresh: false });
    await a;
    expect(t.auth.getState().status).toBe("unauthenticated");
    expect(t.auth.getState().session).toBeNull();
  });
});

describe("session expiry (now 09:50, five minutes of margin)", () => {
  it.each([
    ["2030-01-01T10:00:00+00:00", false],
    ["2030-01-01T09:55:00+00:00", true],
    ["2030-01-01T09:40:00+00:00", true],
    ["2030-01-01T09:55:00.001+00:00", false],
    ["", false],
    ["not a time", false],
  ])("expiresAt %j → expired %j", (expiresAt, expired) => {
    const auth = createAuthStore(() => Date.parse("2030-01-01T09:50:00+00:00"));
    auth.getState().setSession(uiSession("user-1", expiresAt));
    expect(auth.getState().isSessionExpired()).toBe(expired);
  });
});
