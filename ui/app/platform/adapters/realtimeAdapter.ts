// The desktop realtime adapter's interface side. It asks the core for an
// access token once at creation, when a user is signed in, and follows
// `auth-token-changed`. Until the
// realtime client of the cloud subsystem is plugged in (see `contributions`),
// there is no connection: subscriptions register nothing and the status stays
// "disconnected", which is the signed-out state.
import { accountClient } from "../core/account";
import { createLogger } from "../logger";
import type { EventsAdapter, RealtimeAdapter, RealtimeStatus, Unsubscribe } from "./types";

const log = createLogger({ module: "Realtime" });
const noop: Unsubscribe = () => undefined;

/** The token carried by an `auth-token-changed` payload; undefined means "ignore". */
export function tokenFromAuthPayload(payload: unknown): string | undefined {
  if (payload === null) return "";
  if (typeof payload === "string") return payload === "" ? undefined : payload;
  if (typeof payload === "object" && "access_token" in payload) {
    const token = (payload as { access_token: unknown }).access_token;
    if (token === null || token === "") return "";
    if (typeof token === "string") return token;
  }
  return undefined;
}

export function createDesktopRealtimeAdapter(events: EventsAdapter): RealtimeAdapter & { currentToken(): string } {
  let token = "";
  const statusListeners = new Set<(status: RealtimeStatus) => void>();
  // Signed out there is no token to ask for: that call could only fail. A
  // later sign-in brings its token with `auth-token-changed`.
  accountClient.userContext()
    .then((user) => (typeof user === "string" && user !== "local" ? accountClient.accessToken() : undefined))
    .then(
      (answer) => {
        if (typeof answer === "string") token = answer;
      },
      (error: unknown) => log.warn("[DesktopRealtimeAdapter] get_access_token failed; waiting for auth-token-changed", error),
    );
  const stopTokenWatch = events.listen("auth-token-changed", (payload) => {
    const next = tokenFromAuthPayload(payload);
    if (next !== undefined) token = next;
  });
  return {
    currentToken: () => token,
    subscribeToBoards: () => noop,
    subscribeToBoardsInList: () => noop,
    subscribeToElements: () => noop,
    onStatus(listener) {
      statusListeners.add(listener);
      listener("disconnected");
      return () => statusListeners.delete(listener);
    },
    onCollaborationStatus(listener) {
      listener("disconnected");
      return noop;
    },
    subscribeToPresence: () => noop,
    subscribeToBroadcast: () => noop,
    sendCursor: () => undefined,
    sendSelection: () => undefined,
    destroy() {
      stopTokenWatch();
      statusListeners.clear();
    },
  };
}
