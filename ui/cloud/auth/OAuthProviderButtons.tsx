// The provider buttons of a browser sign-in: one full-width button per
// provider; while a sign-in runs (and it can be cancelled) a status line with
// "Cancel" instead; the last attempt's error below. Leaving while a sign-in
// runs cancels it.
import { useEffect, useRef, useState } from "react";

import { Button } from "../../app/design/Button";

export type OAuthProvider = "google";
export interface SignInResult {
  success: boolean;
  error?: string;
}

export const OAUTH_PROVIDER_LABELS: Record<OAuthProvider, string> = { google: "Google" };
export const KNOWN_OAUTH_PROVIDERS = Object.keys(OAUTH_PROVIDER_LABELS) as OAuthProvider[];

export function isKnownProvider(key: unknown): key is OAuthProvider {
  return typeof key === "string" && (KNOWN_OAUTH_PROVIDERS as string[]).includes(key);
}

export interface OAuthProviderButtonsProps {
  onSignIn: (provider: OAuthProvider) => Promise<SignInResult>;
  onCancel?: () => void;
  providers?: OAuthProvider[];
  error?: string | null;
  actionLabel?: string;
  showSeparator?: boolean;
}

export function OAuthProviderButtons({
  onSignIn,
  onCancel,
  providers = KNOWN_OAUTH_PROVIDERS,
  error = null,
  actionLabel = "Continue with",
  showSeparator = true,
}: OAuthProviderButtonsProps) {
  const [running, setRunning] = useState<OAuthProvider | null>(null);
  const [attemptError, setAttemptError] = useState<string | null>(null);
  const runningRef = useRef(false);
  const cancelRef = useRef(onCancel);
  cancelRef.current = onCancel;

  useEffect(
    () => () => {
      if (runningRef.current) cancelRef.current?.();
    },
    [],
  );

  if (providers.length === 0) return null;

  const start = async (provider: OAuthProvider) => {
    setRunning(provider);
    setAttemptError(null);
    runningRef.current = true;
    let result: SignInResult;
    try {
      result = await onSignIn(provider);
    } catch (thrown) {
      result = { success: false, error: thrown instanceof Error ? thrown.message : String(thrown) };
    }
    runningRef.current = false;
    setRunning(null);
    if (!result.success) setAttemptError(result.error ?? null);
  };

  const shownError = attemptError ?? (running ? null : error);
  return (
    <div className="flex flex-col gap-2">
      {running && onCancel ? (
        <div className="flex items-center justify-between gap-2 text-sm" role="status">
          <span>Finish signing in with {OAUTH_PROVIDER_LABELS[running]} in your browser…</span>
          <Button variant="secondary" size="sm" onClick={onCancel}>
            Cancel
          </Button>
        </div>
      ) : (
        providers.map((provider) => (
          <Button key={provider} fullWidth disabled={running !== null} onClick={() => void start(provider)}>
            {actionLabel} {OAUTH_PROVIDER_LABELS[provider]}
          </Button>
        ))
      )}
      {shownError ? (
        <p role="alert" className="text-sm text-error">
          {shownError}
        </p>
      ) : null}
      {showSeparator ? (
        <div className="flex items-center gap-2 text-xs text-text-secondary">
          <span className="h-px flex-1 bg-border" />
          or
          <span className="h-px flex-1 bg-border" />
        </div>
      ) : null}
    </div>
  );
}
