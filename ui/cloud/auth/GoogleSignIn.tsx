// The dialog's Google button. Every click is a new attempt; only the latest
// attempt's result counts, so "Cancel" (which asks the core to end the
// waiting sign-in) lets a new attempt start at once. Leaving the dialog (or
// the page) while an attempt waits cancels it.
import { useEffect, useRef, useState } from "react";
import { Button } from "../../app/design/Button";
import { settled } from "./AuthFields";
import { OAUTH_PROVIDER_LABELS, type OAuthProvider } from "./OAuthProviderButtons";
import type { AuthResult } from "./desktopAuth";

function GoogleMark() {
  return (
    <svg width="16" height="16" viewBox="0 0 48 48" aria-hidden="true">
      <path fill="#EA4335" d="M24 9.5c3.5 0 6.6 1.2 9.1 3.6l6.8-6.8C35.8 2.4 30.3 0 24 0 14.6 0 6.6 5.4 2.7 13.3l7.9 6.1C12.5 13.6 17.8 9.5 24 9.5z" />
      <path fill="#4285F4" d="M46.1 24.5c0-1.6-.1-3.1-.4-4.5H24v9h12.4c-.5 2.9-2.2 5.3-4.6 6.9l7.4 5.7c4.3-4 6.9-9.9 6.9-17.1z" />
      <path fill="#FBBC05" d="M10.6 28.6c-.5-1.4-.8-2.9-.8-4.6s.3-3.2.8-4.6l-7.9-6.1C1 16.6 0 20.2 0 24s1 7.4 2.7 10.7l7.9-6.1z" />
      <path fill="#34A853" d="M24 48c6.5 0 11.9-2.1 15.9-5.8l-7.4-5.7c-2.1 1.4-4.8 2.3-8.5 2.3-6.2 0-11.5-4.1-13.4-9.9l-7.9 6.1C6.6 42.6 14.6 48 24 48z" />
    </svg>
  );
}

export function GoogleSignIn({
  signInWithOAuth,
  cancelOAuthSignIn,
  cancelOAuthSignInOnLeave,
  onSignedIn,
}: {
  signInWithOAuth(provider: OAuthProvider): Promise<AuthResult>;
  cancelOAuthSignIn(): void;
  cancelOAuthSignInOnLeave(): void;
  onSignedIn(): void;
}) {
  const provider: OAuthProvider = "google";
  const [pending, setPending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const attempt = useRef(0);
  const pendingRef = useRef(false);
  const buttonRef = useRef<HTMLButtonElement | null>(null);
  const cancelRef = useRef<HTMLButtonElement | null>(null);
  const refocusButton = useRef(false);
  const cancelCore = useRef(cancelOAuthSignIn);
  cancelCore.current = cancelOAuthSignIn;
  const cancelOnLeave = useRef(cancelOAuthSignInOnLeave);
  cancelOnLeave.current = cancelOAuthSignInOnLeave;

  useEffect(() => {
    if (pending) cancelRef.current?.focus();
    else if (refocusButton.current) {
      refocusButton.current = false;
      buttonRef.current?.focus();
    }
  }, [pending]);

  useEffect(() => {
    // A page that goes away (a reload) unmounts nothing: end the waiting sign-in then as well,
    // or the core would finish it behind a page that shows nobody signed in. "beforeunload"
    // comes before the leaving page's own requests are dropped (which would end the wait
    // here first); "pagehide" covers a page that goes without it.
    const onLeave = () => {
      if (!pendingRef.current) return;
      pendingRef.current = false;
      cancelOnLeave.current();
    };
    window.addEventListener("beforeunload", onLeave);
    window.addEventListener("pagehide", onLeave);
    return () => {
      window.removeEventListener("beforeunload", onLeave);
      window.removeEventListener("pagehide", onLeave);
      if (pendingRef.current) cancelCore.current();
    };
  }, []);

  const settle = (focusButton: boolean) => {
    pendingRef.current = false;
    refocusButton.current = focusButton;
    setPending(false);
  };

  const start = async () => {
    const mine = ++attempt.current;
    pendingRef.current = true;
    setPending(true);
    setError(null);
    const result = await settled(() => signInWithOAuth(provider));
    if (mine !== attempt.current) return;
    settle(!result.success);
    if (result.success) onSignedIn();
    else if (result.error) setError(result.error);
  };

  const cancel = () => {
    attempt.current += 1;
    settle(true);
    cancelOAuthSignIn();
  };

  const label = OAUTH_PROVIDER_LABELS[provider];
  return (
    <div className="flex flex-col gap-2">
      {error ? (
        <p role="alert" className="m-0 text-sm text-error">
          {error}
        </p>
      ) : null}
      {pending ? (
        <div role="status" className="flex items-center justify-between gap-2 rounded-md border border-border-light px-3 py-2 text-sm">
          <span>Finish signing in with {label} in your browser…</span>
          <Button ref={cancelRef} variant="secondary" size="sm" onClick={cancel}>
            Cancel
          </Button>
        </div>
      ) : (
        <Button ref={buttonRef} variant="outline" fullWidth icon={<GoogleMark />} onClick={() => void start()}>
          Continue with {label}
        </Button>
      )}
      <div className="flex items-center gap-2 text-xs text-text-secondary">
        <span className="h-px flex-1 bg-border" />
        or
        <span className="h-px flex-1 bg-border" />
      </div>
    </div>
  );
}
