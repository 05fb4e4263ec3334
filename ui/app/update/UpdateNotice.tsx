// The floating update notice in the top right corner: one card per state that
// holds (checking, failure, offline, update found, downloading, installing).
import type { ReactNode } from "react";
import { Download, RefreshCw, Settings, TriangleAlert, WifiOff, X } from "lucide-react";
import { Button } from "@/app/design/Button";
import { joinClassNames } from "@/app/design/classNames";
import { updateFlow, type UpdateFlow } from "./updateFlow";
import { useUpdater } from "./useUpdater";

function Card({ tone = "surface", icon, title, children, onDismiss, dismissLabel, testId }: {
  tone?: "surface" | "primary" | "error";
  icon: ReactNode;
  title?: string;
  children?: ReactNode;
  onDismiss?: () => void;
  dismissLabel?: string;
  testId: string;
}) {
  const tones = {
    surface: "border-border-light bg-surface-elevated",
    primary: "border-primary bg-primary-light",
    error: "border-error bg-error-light",
  };
  return (
    <div data-testid={testId} className={joinClassNames("pointer-events-auto flex w-full animate-slide-in gap-3 rounded-lg border p-3 text-sm shadow-lg", tones[tone])}>
      <span className="mt-0.5 shrink-0" aria-hidden="true">{icon}</span>
      <div className="min-w-0 flex-1">
        {title && <p className="m-0 font-semibold text-text-primary">{title}</p>}
        {children}
      </div>
      {onDismiss && (
        <Button variant="ghost" size="icon" aria-label={dismissLabel} onClick={onDismiss} className="h-6 w-6 shrink-0">
          <X size={14} aria-hidden="true" />
        </Button>
      )}
    </div>
  );
}

export function UpdateNotice({ flow = updateFlow }: { flow?: UpdateFlow }) {
  const u = useUpdater(flow);
  if (!u.available && !u.checking && !u.error && !u.offline) return null;
  const info = u.updateInfo;
  return (
    <div
      role="status"
      aria-live="polite"
      data-testid="update-notice"
      className="pointer-events-none fixed right-4 top-4 flex w-[calc(100vw-2rem)] max-w-[400px] flex-col gap-2"
      style={{ zIndex: "var(--z-notification)" }}
    >
      {u.checking && (
        <Card testId="update-checking" icon={<RefreshCw size={18} className="animate-spin" />}>
          <p className="m-0 text-text-primary">Checking for updates...</p>
        </Card>
      )}
      {u.error !== null && (
        <Card testId="update-error" tone="error" icon={<TriangleAlert size={18} className="text-error" />} title="Update Check Failed" onDismiss={u.dismissUpdate} dismissLabel="Dismiss error">
          <p className="m-0 mt-1 break-words text-text-secondary">{u.error}</p>
        </Card>
      )}
      {u.offline && (
        <Card testId="update-offline" icon={<WifiOff size={18} />} title="You're Offline" onDismiss={u.dismissUpdate} dismissLabel="Dismiss offline notice">
          <p className="m-0 mt-1 text-text-secondary">Plixta could not check for updates. Check your connection and try again.</p>
        </Card>
      )}
      {u.available && info && !u.downloading && !u.installing && (
        <Card testId="update-available" tone="primary" icon={<Download size={18} className="text-primary" />} title={`Update Available: v${info.version}`}>
          <p className="m-0 mt-1 text-text-secondary">{`Current version: v${info.currentVersion}`}</p>
          {info.body && <div className="mt-2 max-h-[60px] overflow-y-auto whitespace-pre-wrap text-xs text-text-secondary">{info.body}</div>}
          <div className="mt-3 flex gap-2">
            <Button size="sm" variant="primary" onClick={() => void u.installUpdate()}>Update Now</Button>
            <Button size="sm" onClick={u.dismissUpdate}>Later</Button>
          </div>
        </Card>
      )}
      {u.downloading && (
        <Card testId="update-downloading" icon={<Download size={18} />} title="Downloading Update...">
          <div className="mt-2 h-1.5 w-full overflow-hidden rounded-full bg-surface-active" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(u.downloadProgress)}>
            <div className="h-full bg-primary" style={{ width: `${u.downloadProgress}%` }} />
          </div>
          <p className="m-0 mt-1 text-xs text-text-secondary">{`${Math.round(u.downloadProgress)}% complete`}</p>
        </Card>
      )}
      {u.installing && (
        <Card testId="update-installing" icon={<Settings size={18} className="animate-spin" />} title="Installing Update...">
          <p className="m-0 mt-1 text-text-secondary">The app will restart automatically</p>
        </Card>
      )}
    </div>
  );
}

export default UpdateNotice;
