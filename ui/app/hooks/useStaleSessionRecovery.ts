// Retries a token refresh that failed without a verdict: while signed in with
// `needsRefresh` set, every `online` event and every 60 s ask the core for the
// auth status; once the core has refreshed the token, run the auth status
// check once. One check at a time.
import { useEffect, useRef } from "react";
import { authClient } from "../platform/core/auth";
import { createLogger } from "../platform/logger";

const log = createLogger({ module: "useStaleSessionRecovery" });

export const STALE_SESSION_RETRY_MS = 60_000;

export interface StaleSessionInput {
  signedIn: boolean;
  needsRefresh: boolean;
  checkAuthStatus: () => Promise<unknown> | void;
}

export function useStaleSessionRecovery({ signedIn, needsRefresh, checkAuthStatus }: StaleSessionInput): void {
  const checkRef = useRef(checkAuthStatus);
  checkRef.current = checkAuthStatus;
  const active = signedIn && needsRefresh;

  useEffect(() => {
    if (!active) return;
    let running = false;
    const retry = async () => {
      if (running) return;
      running = true;
      try {
        const status = await authClient.status();
        if (status && status.needsRefresh === false) await checkRef.current();
      } catch (error) {
        log.warn("refresh retry failed:", error);
      } finally {
        running = false;
      }
    };
    const onOnline = () => void retry();
    window.addEventListener("online", onOnline);
    const timer = setInterval(onOnline, STALE_SESSION_RETRY_MS);
    return () => {
      window.removeEventListener("online", onOnline);
      clearInterval(timer);
    };
  }, [active]);
}
