// Storage: where the boards and pictures live, how much they take, and the
// move to another folder (with or without the data) or back to the default.
import { AlertCircle, AlertTriangle, Folder } from "lucide-react";
import { Button } from "@/app/design/Button";
import { useOpenLayer } from "@/app/utils/openLayers";
import type { DataMoveProgress } from "@/app/platform/core/dataLocation";
import { formatBytes, useDataLocation, type OldCopy, type PendingChoice } from "./useDataLocation";

const PHASE_LABELS: Record<string, string> = {
  preparing: "Preparing...",
  copying: "Copying files...",
  verifying: "Verifying...",
  cleanup: "Cleaning up...",
  complete: "Complete!",
  error: "Error",
};

export function StorageTab() {
  const data = useDataLocation();
  const { location, loading, moving, progress, error, pickerError, choice, oldCopy } = data;

  if (loading) return <p className="text-sm text-text-secondary">Loading storage information...</p>;
  if (!location) {
    return (
      <div role="alert" className="rounded-md border border-error p-3 text-sm">
        <p className="m-0 font-medium text-error">Failed to load storage information</p>
        {error && <p className="m-0 mt-1 text-text-secondary">{error}</p>}
      </div>
    );
  }

  return (
    <div className="relative flex flex-col gap-4" data-testid="storage-tab">
      <div>
        <h3 className="m-0 text-base font-semibold text-text-primary">Data Location</h3>
        <p className="m-0 mt-1 text-sm text-text-secondary">Choose where Plixta stores your boards and images. You can move data to an external drive or a custom location.</p>
      </div>

      {location.isUnavailable && location.configuredPath && (
        <div role="alert" className="flex flex-col items-start gap-1 rounded-md border border-warning p-3 text-sm" data-testid="storage-unavailable">
          <p className="m-0 flex items-center gap-2 font-medium text-text-primary">
            <AlertTriangle size={16} className="text-warning" aria-hidden="true" />
            Configured location is unavailable
          </p>
          <p className="m-0 text-text-secondary">{`The custom data folder at ${location.configuredPath} is not accessible. This may happen if an external drive is disconnected.`}</p>
          <p className="m-0 text-text-secondary">Your data is temporarily being loaded from the default location.</p>
          <Button variant="secondary" size="sm" className="mt-1" onClick={() => void data.resetLocation()}>Reset to Default</Button>
        </div>
      )}

      <div className="flex items-center gap-3 rounded-md border border-border-light p-3" data-testid="storage-location">
        <Folder size={20} className="shrink-0 text-text-secondary" aria-hidden="true" />
        <div className="min-w-0 flex-1">
          <p className="m-0 truncate text-sm font-medium text-text-primary" title={location.path} data-testid="storage-path">{location.path}</p>
          <p className="m-0 text-xs text-text-secondary" data-testid="storage-summary">
            {formatBytes(location.size)}
            <span className="mx-1">|</span>
            {`${location.boardCount} boards`}
          </p>
        </div>
        <span className="rounded-full bg-surface-secondary px-2 py-0.5 text-xs text-text-secondary" data-testid="storage-badge">{location.isDefault ? "Default" : "Custom"}</span>
        <Button variant="secondary" size="sm" aria-label="Change data location" disabled={moving} onClick={() => void data.chooseFolder()}>Change</Button>
      </div>

      {moving && progress && <MoveProgress progress={progress} />}

      {!moving && pickerError && (
        <div role="alert" className="flex items-center gap-2 rounded-md border border-error p-3 text-sm text-error" data-testid="storage-error">
          <AlertCircle size={16} aria-hidden="true" />
          <span>{pickerError}</span>
        </div>
      )}
      {!moving && !pickerError && error && (
        <div role="alert" className="rounded-md border border-error p-3 text-sm text-error" data-testid="storage-error">{error}</div>
      )}

      {!moving && oldCopy && <OldCopyOffer oldCopy={oldCopy} onDelete={() => void data.deleteOldCopy()} />}

      <div className="flex flex-col gap-1 text-xs text-text-secondary">
        <p className="m-0">
          <strong>Note:</strong> When moving data, Plixta will copy all boards and images to the new location. The original data will be kept as a local backup at the old location until you manually delete it.
        </p>
        <p className="m-0">A restart may be required after changing the data location.</p>
      </div>

      {choice && <MoveConfirmation choice={choice} onCancel={data.cancelChoice} onChange={(moveData) => void data.changeLocation(moveData)} />}
    </div>
  );
}

/** Offered once a move with the data was verified: the old copy may go. */
function OldCopyOffer({ oldCopy, onDelete }: { oldCopy: OldCopy; onDelete: () => void }) {
  if (oldCopy.freed !== null) {
    return <p className="m-0 rounded-md border border-border-light p-3 text-sm text-text-secondary" data-testid="old-copy-deleted">{`Deleted the old copy at ${oldCopy.path} (${formatBytes(oldCopy.freed)} freed).`}</p>;
  }
  return (
    <div className="flex flex-col items-start gap-2 rounded-md border border-border-light p-3 text-sm" data-testid="old-copy-offer">
      <p className="m-0 text-text-primary">Your data was copied and verified in the new location.</p>
      <p className="m-0 break-all text-text-secondary">{`The old copy is still at ${oldCopy.path}.`}</p>
      {oldCopy.error && <p role="alert" className="m-0 text-error">{oldCopy.error}</p>}
      <Button variant="destructive" size="sm" disabled={oldCopy.deleting} onClick={onDelete}>{oldCopy.deleting ? "Deleting..." : "Delete Old Copy"}</Button>
    </div>
  );
}

function MoveProgress({ progress }: { progress: DataMoveProgress }) {
  const percent = Math.min(100, Math.max(0, progress.progress ?? 0));
  const total = progress.totalBytes ?? 0;
  return (
    <div className="flex flex-col gap-2 rounded-md border border-border-light p-3" data-testid="storage-progress">
      <div className="flex items-center justify-between text-sm">
        <span className="font-medium text-text-primary" data-testid="storage-progress-phase">{PHASE_LABELS[progress.phase] ?? progress.phase}</span>
        <span className="text-text-secondary">{`${percent}%`}</span>
      </div>
      <div role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent} className="h-1.5 w-full overflow-hidden rounded-full bg-surface-secondary">
        <div className="h-full bg-primary transition-[width]" style={{ width: `${percent}%` }} />
      </div>
      {progress.currentFile && <p className="m-0 truncate text-xs text-text-tertiary">{progress.currentFile}</p>}
      {total > 0 && <p className="m-0 text-xs text-text-secondary">{`${formatBytes(progress.transferredBytes ?? 0)} / ${formatBytes(total)}`}</p>}
      {progress.error && <p className="m-0 text-xs text-error">{progress.error}</p>}
    </div>
  );
}

function MoveConfirmation({ choice, onCancel, onChange }: { choice: PendingChoice; onCancel: () => void; onChange: (moveData: boolean) => void }) {
  useOpenLayer("modal", true);
  const available = choice.validation.availableSpace;
  return (
    <div className="absolute inset-0 z-10 flex items-center justify-center bg-black/40" data-testid="move-confirmation">
      <div role="dialog" aria-modal="true" aria-labelledby="move-confirmation-title" className="flex w-[90%] max-w-[420px] flex-col gap-3 rounded-lg bg-surface p-5 shadow-lg">
        <h3 id="move-confirmation-title" className="m-0 text-base font-semibold text-text-primary">Move Data Location</h3>
        <p className="m-0 break-all text-sm text-text-secondary">{`New location: ${choice.path}`}</p>
        {available ? <p className="m-0 text-sm text-text-secondary">{`Available space: ${formatBytes(available)}`}</p> : null}
        <p className="m-0 text-sm text-text-primary">Would you like to move your existing data to the new location?</p>
        <div className="mt-2 flex flex-wrap justify-end gap-2">
          <Button variant="secondary" size="sm" onClick={onCancel}>Cancel</Button>
          <Button variant="secondary" size="sm" onClick={() => onChange(false)}>Don't Move Data</Button>
          <Button variant="primary" size="sm" onClick={() => onChange(true)}>Move Data</Button>
        </div>
      </div>
    </div>
  );
}
