// Keeps the device setting `initialImageSize` equal to the signed-in
// account's preference "initialImageSize" {value, updatedAt}: the newer of
// the two wins. The local value carries an owner (the account it belongs
// to), so one account's choice is never pushed into another's.
import { useEffect, useRef } from "react";
import type { PreferenceSyncInput, PreferencesAdapter } from "@/app/hooks/useInitialImageSizeBinding";
import { isInitialImageSize, isRecord, type InitialImageSize } from "@/app/settings/globalSettings";
import { createLogger } from "@/app/platform/logger";

const log = createLogger();

export interface SizePair {
  value: InitialImageSize;
  updatedAt: number;
}

export type SyncDecision = "adopt-remote" | "push-local" | "in-sync";
export type SyncOutcome = "adopted-remote" | "pushed-local" | "in-sync" | "failed" | "cancelled";

/** The account's pair, when its preferences hold a usable one. */
export function readRemoteInitialImageSize(preferences: unknown): SizePair | null {
  if (!isRecord(preferences)) return null;
  const entry = preferences.initialImageSize;
  if (!isRecord(entry)) return null;
  const { value, updatedAt } = entry;
  if (!isInitialImageSize(value) || typeof updatedAt !== "number" || !Number.isFinite(updatedAt) || updatedAt < 0) return null;
  return { value, updatedAt };
}

export function decideInitialImageSizeSync(local: SizePair, remote: SizePair | null): SyncDecision {
  if (!remote) return local.updatedAt > 0 ? "push-local" : "in-sync";
  if (remote.updatedAt > local.updatedAt) return "adopt-remote";
  if (local.updatedAt > remote.updatedAt) return "push-local";
  return remote.value === local.value ? "in-sync" : "adopt-remote";
}

export const agreementKey = (userId: string, pair: SizePair): string => `${userId}:${pair.value}:${pair.updatedAt}`;

export interface SyncPass {
  userId: string;
  adapter: PreferencesAdapter;
  /** The local pair as it is at the moment of asking. */
  local: () => SizePair;
  isCancelled: () => boolean;
  /** Takes the account's pair over (called before the pass answers "adopted-remote"). */
  adopt: (remote: SizePair) => void;
}

/** One comparison with the account: fetch, decide, then adopt or push. */
export async function syncInitialImageSize(pass: SyncPass): Promise<SyncOutcome> {
  try {
    const preferences = await pass.adapter.fetchPreferences(pass.userId);
    if (pass.isCancelled()) return "cancelled";
    const remote = readRemoteInitialImageSize(preferences);
    const local = pass.local();
    const decision = decideInitialImageSizeSync(local, remote);
    if (decision === "adopt-remote" && remote) {
      pass.adopt(remote);
      return "adopted-remote";
    }
    if (decision === "push-local") {
      const base = isRecord(preferences) ? preferences : {};
      await pass.adapter.savePreferences(pass.userId, { ...base, initialImageSize: { value: local.value, updatedAt: local.updatedAt } });
      return "pushed-local";
    }
    return "in-sync";
  } catch (error) {
    log.warn("Initial image size sync failed; will retry on the next change.", error);
    return "failed";
  }
}

/** Runs the sync while mounted (once, in the application root). */
export function useInitialImageSizeSync(input: PreferenceSyncInput): void {
  const latest = useRef(input);
  latest.current = input;
  const lastSeenUpdatedAt = useRef(input.local.updatedAt);
  const agreement = useRef<string | null>(null);
  const { userId } = input;
  const { value, updatedAt, ownerId } = input.local;

  // A change of the local time (the user chose a size or reset) belongs to
  // whoever is signed in at that moment.
  useEffect(() => {
    if (updatedAt === lastSeenUpdatedAt.current) return;
    lastSeenUpdatedAt.current = updatedAt;
    latest.current.setOwner(latest.current.userId);
  }, [updatedAt]);

  useEffect(() => {
    if (!userId) {
      agreement.current = null;
      return;
    }
    const current = latest.current;
    if (ownerId === null) {
      current.setOwner(userId);
      return;
    }
    if (ownerId !== userId) {
      lastSeenUpdatedAt.current = 0;
      current.apply("medium", 0, userId);
      return;
    }
    if (agreementKey(userId, { value, updatedAt }) === agreement.current) return;
    let cancelled = false;
    const localNow = () => ({ value: latest.current.local.value, updatedAt: latest.current.local.updatedAt });
    void syncInitialImageSize({
      userId,
      adapter: current.adapter,
      local: localNow,
      isCancelled: () => cancelled,
      adopt: (remote) => {
        lastSeenUpdatedAt.current = remote.updatedAt;
        agreement.current = agreementKey(userId, remote);
        latest.current.apply(remote.value, remote.updatedAt, userId);
      },
    }).then((outcome) => {
      if (cancelled) return;
      if (outcome === "pushed-local" || outcome === "in-sync") agreement.current = agreementKey(userId, localNow());
    });
    return () => {
      cancelled = true;
    };
  }, [userId, ownerId, value, updatedAt]);
}
