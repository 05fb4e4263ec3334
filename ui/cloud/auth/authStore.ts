// The page's view of who is signed in. It never holds a token: the session
// keeps empty token fields and the expiry the core answered (empty when the
// session was rebuilt from the status). Beside it, the needs-refresh flag: the
// core kept a session whose refresh failed without a verdict.
import { createStore, type StoreApi } from "zustand/vanilla";

export type AuthStatus = "unknown" | "authenticated" | "unauthenticated";

export interface UiSession {
  userId: string;
  accessToken: "";
  refreshToken: "";
  expiresAt: string;
}

export interface AuthProfile {
  userId: string;
  email: string;
  displayName: string;
}

export interface AuthStoreState {
  status: AuthStatus;
  session: UiSession | null;
  profile: AuthProfile | null;
  error: string | null;
  isLoading: boolean;
  setStatus(status: AuthStatus): void;
  /** Also sets the status: "authenticated" for a session, "unauthenticated" for none. */
  setSession(session: UiSession | null): void;
  setProfile(profile: AuthProfile | null): void;
  setError(error: string | null): void;
  setLoading(isLoading: boolean): void;
  /** Back to the initial values, then signed out. */
  clear(): void;
  isAuthenticated(): boolean;
  isSessionExpired(): boolean;
}

/** A session counts as expired this long before its expiry. */
export const EXPIRY_MARGIN_MS = 300_000;

export function uiSession(userId: string, expiresAt = ""): UiSession {
  return { userId, accessToken: "", refreshToken: "", expiresAt };
}

/** The part of the address before its first "@"; the whole address when it has none. */
export function displayNameOf(email: string): string {
  const at = email.indexOf("@");
  return at === -1 ? email : email.slice(0, at);
}

export function profileOf(userId: string, email: string): AuthProfile {
  return { userId, email, displayName: displayNameOf(email) };
}

const initial = { status: "unknown" as AuthStatus, session: null, profile: null, error: null, isLoading: false };

export function createAuthStore(now: () => number = Date.now): StoreApi<AuthStoreState> {
  return createStore<AuthStoreState>((set, get) => ({
    ...initial,
    setStatus: (status) => set({ status }),
    setSession: (session) => set({ session, status: session ? "authenticated" : "unauthenticated" }),
    setProfile: (profile) => set({ profile }),
    setError: (error) => set({ error }),
    setLoading: (isLoading) => set({ isLoading }),
    clear: () => set({ ...initial, status: "unauthenticated" }),
    isAuthenticated: () => get().status === "authenticated" && get().session !== null,
    isSessionExpired: () => {
      const session = get().session;
      if (!session) return true;
      // An expiry the page does not know (a session rebuilt from the status) never counts as expired.
      const expiresAt = session.expiresAt === "" ? Number.NaN : Date.parse(session.expiresAt);
      if (Number.isNaN(expiresAt)) return false;
      return now() >= expiresAt - EXPIRY_MARGIN_MS;
    },
  }));
}

export interface NeedsRefreshState {
  needsRefresh: boolean;
  setNeedsRefresh(needsRefresh: boolean): void;
}

export function createNeedsRefreshStore(): StoreApi<NeedsRefreshState> {
  return createStore<NeedsRefreshState>((set) => ({ needsRefresh: false, setNeedsRefresh: (needsRefresh) => set({ needsRefresh }) }));
}

/** The window's stores. */
export const authStore = createAuthStore();
export const needsRefreshStore = createNeedsRefreshStore();
