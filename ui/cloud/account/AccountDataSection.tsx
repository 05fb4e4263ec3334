// The account-data section of the settings: deletion status, data export,
// scheduling the account's deletion (confirmed by password or by signing in
// again in the browser, in two steps) and cancelling a scheduled deletion.
import { useCallback, useEffect, useRef, useState } from "react";

import { Button } from "../../app/design/Button";
import { Dialog, DialogBody, DialogClose, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "../../app/design/Dialog";
import { Input, Label } from "../../app/design/Input";
import { notifications } from "../../app/notifications/notifications";
import { OAUTH_PROVIDER_LABELS, OAuthProviderButtons, type OAuthProvider, type SignInResult } from "../auth/OAuthProviderButtons";
import { confirmationOf, daysUntil, exportFileName, knownProviders, type DeletionRequest, type DeletionStatus } from "./accountData";
import type { EdgeFunctions } from "./desktopEdgeFunctions";

export interface AccountDataSectionProps {
  isAuthenticated: boolean;
  userEmail?: string;
  edgeFunctions: EdgeFunctions;
  onReauthenticate: (provider: OAuthProvider) => Promise<SignInResult>;
  onCancelReauthentication: () => void;
}

const NO_STATUS_TOOLTIP = "Cannot verify account status. Please retry above.";
const REAUTH_TOO_OLD = "Too much time has passed since you signed in. Please sign in again to confirm.";
const DELETION_ERROR_TEXTS: Record<string, string> = {
  INVALID_PASSWORD: "Incorrect password.",
  PASSWORD_REQUIRED: "Please enter your password to confirm",
};

function codeOf(error: unknown): string | undefined {
  return typeof error === "object" && error !== null && typeof (error as { code?: unknown }).code === "string"
    ? (error as { code: string }).code
    : undefined;
}

function downloadText(text: string, name: string) {
  const url = URL.createObjectURL(new Blob([text], { type: "application/json" }));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  URL.revokeObjectURL(url);
}

function localDate(time: string): string {
  return new Date(time).toLocaleDateString();
}

export function AccountDataSection({
  isAuthenticated,
  userEmail,
  edgeFunctions,
  onReauthenticate,
  onCancelReauthentication,
}: AccountDataSectionProps) {
  const [dialogOpen, setDialogOpen] = useState(false);
  const [password, setPassword] = useState("");
  const [deleting, setDeleting] = useState(false);
  const [exporting, setExporting] = useState(false);
  const [cancelling, setCancelling] = useState(false);
  const [retrying, setRetrying] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [status, setStatus] = useState<DeletionStatus | null>(null);
  const [statusFailed, setStatusFailed] = useState(false);
  const [step, setStep] = useState<"sign-in" | "confirm">("sign-in");
  const [reauthError, setReauthError] = useState<string | null>(null);
  const attempt = useRef(0);
  const [reauthenticating, setReauthenticating] = useState(false);
  const reauthenticatingRef = useRef(false);

  const confirmation = confirmationOf(status);
  const reauthRequired = confirmation.method === "reauth";
  const providers = knownProviders(confirmation);
  const canSubmit = reauthRequired ? step === "confirm" : password !== "";
  const pending: DeletionRequest | undefined = status?.hasPendingDeletion ? status.request : undefined;
  const daysLeft = pending ? daysUntil(pending.cooloffEndsAt) : 0;

  const loadStatus = useCallback(async () => {
    try {
      const text = await edgeFunctions.invoke({ functionName: "delete-my-data", method: "GET", body: null });
      setStatus(JSON.parse(text) as DeletionStatus);
      setStatusFailed(false);
    } catch {
      setStatusFailed(true);
    }
  }, [edgeFunctions]);

  useEffect(() => {
    if (isAuthenticated) void loadStatus();
  }, [isAuthenticated, loadStatus]);

  if (!isAuthenticated) return <p className="text-sm text-text-secondary">Sign in to manage your account data.</p>;

  const retry = async () => {
    setRetrying(true);
    await loadStatus();
    setRetrying(false);
  };

  const exportData = async () => {
    setExporting(true);
    try {
      const text = await edgeFunctions.invoke({ functionName: "export-my-data", method: "POST", body: "{}" });
      downloadText(text, exportFileName());
      notifications.success("Data export downloaded successfully");
    } catch (failure) {
      notifications.error(typeof failure === "string" ? failure : "Export failed");
    }
    setExporting(false);
  };

  const scheduleDeletion = async () => {
    if (!canSubmit) return;
    setDeleting(true);
    setError(null);
    try {
      const body = reauthRequired ? "{}" : JSON.stringify({ password });
      const text = await edgeFunctions.invoke({ functionName: "delete-my-data", method: "POST", body });
      const answer = JSON.parse(text) as { request?: DeletionRequest };
      setStatus((previous) => ({ hasPendingDeletion: true, request: answer.request, confirmation: previous?.confirmation }));
      setDialogOpen(false);
      setPassword("");
      setStep("sign-in");
      notifications.success("Account deletion scheduled. You have 30 days to cancel.");
    } catch (failure) {
      const code = codeOf(failure);
      if (failure instanceof Error && failure.name === "EdgeFunctionError" && code === "REAUTH_REQUIRED") {
        setStep("sign-in");
        setReauthError(REAUTH_TOO_OLD);
      } else {
        setError((code && DELETION_ERROR_TEXTS[code]) ?? (typeof failure === "string" ? failure : "Deletion request failed"));
      }
    }
    setDeleting(false);
  };

  const reauthenticate = async (provider: OAuthProvider): Promise<SignInResult> => {
    const mine = ++attempt.current;
    reauthenticatingRef.current = true;
    setReauthenticating(true);
    setReauthError(null);
    try {
      const result = await onReauthenticate(provider);
      if (attempt.current === mine && result.success) setStep("confirm");
      return result;
    } finally {
      if (attempt.current === mine) {
        reauthenticatingRef.current = false;
        setReauthenticating(false);
      }
    }
  };

  const closeDialog = () => {
    setDialogOpen(false);
    attempt.current += 1;
    if (reauthenticatingRef.current || reauthenticating) {
      reauthenticatingRef.current = false;
      setReauthenticating(false);
      onCancelReauthentication();
    }
    setStep("sign-in");
    setReauthError(null);
    setError(null);
  };

  const cancelDeletion = async () => {
    if (!pending) return;
    setCancelling(true);
    try {
      await edgeFunctions.invoke({ functionName: "cancel-deletion", method: "POST", body: JSON.stringify({ requestId: pending.id }) });
      setStatus((previous) => ({ hasPendingDeletion: false, confirmation: previous?.confirmation }));
      notifications.success("Deletion request cancelled. Your data is safe.");
    } catch (failure) {
      notifications.error(typeof failure === "string" ? failure : "Cancellation failed");
    }
    setCancelling(false);
  };

  const blockedTitle = statusFailed ? NO_STATUS_TOOLTIP : undefined;
  const blockedClass = statusFailed ? "cursor-not-allowed" : undefined;

  return (
    <section className="flex flex-col gap-4">
      {statusFailed ? (
        <div role="alert" className="flex items-center justify-between gap-2 rounded-md border border-error p-3 text-sm">
          <span>Unable to load account status. Some options may be unavailable.</span>
          <Button variant="secondary" size="sm" disabled={retrying} onClick={() => void retry()}>
            {retrying ? "Retrying..." : "Retry"}
          </Button>
        </div>
      ) : null}

      <div className="flex flex-col gap-2">
        <h3 className="text-sm font-semibold">Export Your Data</h3>
        <p className="text-sm text-text-secondary">
          Download a copy of all your data including boards, elements, and image metadata. Limited to once per day.
        </p>
        <span title={blockedTitle} className={blockedClass}>
          <Button variant="secondary" disabled={exporting || statusFailed} onClick={() => void exportData()}>
            {exporting ? "Exporting..." : "Export My Data"}
          </Button>
        </span>
      </div>

      <hr className="border-border" />

      {pending ? (
        <div className="flex flex-col gap-2 rounded-md border border-error bg-error-subtle p-3">
          <h3 className="text-sm font-semibold">Account Deletion Scheduled</h3>
          <p className="text-sm">
            Your account is scheduled for deletion.
            {daysLeft > 0 ? ` You have ${daysLeft} day${daysLeft === 1 ? "" : "s"} to cancel.` : ""}
          </p>
          <ul className="text-sm">
            <li>Requested: {localDate(pending.requestedAt)}</li>
            <li>Cool-off ends: {localDate(pending.cooloffEndsAt)}</li>
            {pending.scheduledHardDeleteAt ? <li>Permanent deletion: {localDate(pending.scheduledHardDeleteAt)}</li> : null}
          </ul>
          {daysLeft > 0 ? (
            <Button variant="primary" disabled={cancelling} onClick={() => void cancelDeletion()}>
              {cancelling ? "Cancelling..." : "Cancel Deletion"}
            </Button>
          ) : null}
        </div>
      ) : (
        <div className="flex flex-col gap-2">
          <h3 className="text-sm font-semibold">Delete Account</h3>
          <p className="text-sm text-text-secondary">
            Permanently delete your account and all associated data. This action has a 30-day cool-off period during which you
            can cancel.
          </p>
          <span title={blockedTitle} className={blockedClass}>
            <Button variant="destructive" disabled={statusFailed} onClick={() => setDialogOpen(true)}>
              Delete My Account
            </Button>
          </span>
        </div>
      )}

      <Dialog open={dialogOpen} onOpenChange={(open) => (open ? setDialogOpen(true) : closeDialog())}>
        <DialogContent aria-describedby={undefined} size="small">
          <DialogHeader>
            <DialogTitle>Delete Your Account?</DialogTitle>
            <DialogClose aria-label="Close" />
          </DialogHeader>
          <DialogBody className="flex flex-col gap-3 text-sm">
            <div className="rounded-md border border-error p-3">
              <p>This will permanently delete:</p>
              <ul className="list-disc pl-5">
                <li>All your boards and their contents</li>
                <li>All uploaded images</li>
                <li>Your account and profile data</li>
              </ul>
            </div>
            <div>
              <p>Timeline:</p>
              <ul className="list-disc pl-5">
                <li>Day 0: Deletion requested</li>
                <li>Day 30: Cool-off period ends, data soft-deleted</li>
                <li>Day 90: All data permanently removed</li>
              </ul>
            </div>
            {reauthRequired ? (
              <>
                {step === "confirm" ? (
                  <p role="status">
                    You signed in again{userEmail ? ` as ${userEmail}` : ""}. Select Delete My Account to schedule the deletion.
                  </p>
                ) : providers.length > 0 ? (
                  <>
                    <p>
                      Your account signs in with {providers.map((p) => OAUTH_PROVIDER_LABELS[p]).join(" or ")}. To confirm it's you,
                      sign in again. You'll be asked once more before anything is deleted.
                    </p>
                    <OAuthProviderButtons
                      onSignIn={reauthenticate}
                      onCancel={onCancelReauthentication}
                      providers={providers}
                      error={reauthError}
                      actionLabel="Sign in again with"
                      showSeparator={false}
                    />
                  </>
                ) : (
                  <p>
                    Your account doesn't use a password, and none of its sign-in methods can be confirmed here. Set a password for
                    your account first, then use it to confirm the deletion.
                  </p>
                )}
                {error ? (
                  <p role="alert" className="text-error">
                    {error}
                  </p>
                ) : null}
              </>
            ) : (
              <div className="flex flex-col gap-1">
                <Label htmlFor="account-delete-password">Enter your password to confirm</Label>
                <Input
                  id="account-delete-password"
                  type="password"
                  placeholder="Your password"
                  value={password}
                  hasError={error !== null}
                  onChange={(event) => {
                    setPassword(event.target.value);
                    setError(null);
                  }}
                />
                {error ? (
                  <p role="alert" className="text-error">
                    {error}
                  </p>
                ) : null}
              </div>
            )}
          </DialogBody>
          <DialogFooter>
            <Button variant="secondary" onClick={closeDialog}>
              Cancel
            </Button>
            <Button variant="destructive" disabled={deleting || !canSubmit} onClick={() => void scheduleDeletion()}>
              {deleting ? "Deleting..." : "Delete My Account"}
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    </section>
  );
}
