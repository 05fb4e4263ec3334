// Sync: whether a sync deletes this computer's copies of boards that were
// deleted in the cloud. Read each time the tab is shown, written at once
// when toggled (one save at a time).
import { useCallback, useEffect, useRef, useState } from "react";
import { Button } from "@/app/design/Button";
import { boardsClient } from "@/app/platform/core/boards";
import { getErrorMessage } from "@/app/platform/errors";
import { createLogger } from "@/app/platform/logger";
import { notifications } from "@/app/notifications/notifications";
import { SettingsCheckbox, SettingsSection } from "./SettingsSection";

const log = createLogger({ module: "SyncSettingsTab" });
const DESCRIPTION_ID = "sync-settings-description";

export function SyncSettingsTab() {
  const [state, setState] = useState<"loading" | "ready" | "error">("loading");
  const [enabled, setEnabled] = useState(false);
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);
  const shown = useRef(true);

  const read = useCallback(async () => {
    setState("loading");
    try {
      const answer = await boardsClient.autoDeleteOrphanedBoards();
      if (!shown.current) return;
      setEnabled(answer === true);
      setState("ready");
    } catch (error) {
      log.error("Failed to read auto-delete-orphaned-boards preference", { error: getErrorMessage(error) });
      if (!shown.current) return;
      setState("error");
      notifications.error("Could not read the sync setting.", getErrorMessage(error));
    }
  }, []);

  useEffect(() => {
    shown.current = true;
    void read();
    return () => {
      shown.current = false;
    };
  }, [read]);

  const toggle = async (value: boolean) => {
    if (savingRef.current) return;
    savingRef.current = true;
    setSaving(true);
    setEnabled(value);
    try {
      await boardsClient.setAutoDeleteOrphanedBoards(value);
    } catch (error) {
      log.error("Failed to save auto-delete-orphaned-boards preference", { error: getErrorMessage(error) });
      setEnabled((current) => (current === value ? !value : current));
      notifications.error("Could not save the sync setting.", getErrorMessage(error));
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  return (
    <SettingsSection title="Cloud Sync">
      <p id={DESCRIPTION_ID} className="m-0 text-sm text-text-secondary">
        When a board you sync is deleted in the cloud — by you on another device, or by someone you share a team with — Plixta keeps this computer’s copy and warns you instead. Turn this on and that local copy is deleted from this computer too, during sync, without asking. A board holding changes that were never uploaded is always kept and warned about instead, whatever this is set to. It is off by default, and deleting a board locally still removes it from the cloud either way.
      </p>
      {state === "error" && (
        <div role="alert" className="flex items-center justify-between gap-3 rounded-md border border-error p-3">
          <span className="text-sm text-text-primary">Couldn’t read this setting from your sync state.</span>
          <Button variant="secondary" size="sm" onClick={() => void read()}>Retry</Button>
        </div>
      )}
      <SettingsCheckbox
        id="settings-auto-delete-orphaned"
        label="Delete local boards removed from the cloud"
        hint="(Their local copies are deleted from this computer during sync)"
        checked={enabled}
        disabled={state !== "ready" || saving}
        busy={state === "loading" || saving}
        describedBy={DESCRIPTION_ID}
        onChange={(v) => void toggle(v)}
      />
      <p className="m-0 text-xs text-text-tertiary">Requires cloud sync. Boards on this computer that never synced are not affected.</p>
    </SettingsSection>
  );
}
