// What the account screen reads from "delete-my-data" and the small rules it
// applies to it.
import { isKnownProvider, type OAuthProvider } from "../auth/OAuthProviderButtons";

export interface DeletionRequest {
  id: string;
  requestedAt: string;
  cooloffEndsAt: string;
  scheduledHardDeleteAt?: string;
}

export interface DeletionConfirmation {
  method: "password" | "reauth";
  providers?: string[];
}

export interface DeletionStatus {
  hasPendingDeletion: boolean;
  request?: DeletionRequest;
  confirmation?: DeletionConfirmation;
}

const DAY_MS = 86_400_000;

/** Whole days left until `time`, rounded up; 0 once it has passed. */
export function daysUntil(time: string, now: number = Date.now()): number {
  const left = new Date(time).getTime() - now;
  if (!(left > 0)) return 0;
  return Math.ceil(left / DAY_MS);
}

/** "plixta-data-export-YYYY-MM-DD.json" with the current UTC date. */
export function exportFileName(now: Date = new Date()): string {
  return `plixta-data-export-${now.toISOString().slice(0, 10)}.json`;
}

export function confirmationOf(status: DeletionStatus | null): DeletionConfirmation {
  return status?.confirmation ?? { method: "password" };
}

/** The confirmation's providers that sign-in knows; none for a password confirmation. */
export function knownProviders(confirmation: DeletionConfirmation): OAuthProvider[] {
  if (confirmation.method !== "reauth") return [];
  return (confirmation.providers ?? []).filter(isKnownProvider);
}
