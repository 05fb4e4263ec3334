// The footer's controls: the grid toggle, the window pin button, the sync
// status button, the realtime pill and the zoom controls. Each takes its
// inputs as props; the footer wires them to the stores.
import type { ReactNode } from "react";
import { AlertTriangle, Check, CloudOff, Crosshair, Grid3x3, LoaderCircle, Minus, Pin, PinOff, Plus, Shrink } from "lucide-react";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/app/design/Overlays";
import { joinClassNames } from "@/app/design/classNames";
import { formatRelativeTime } from "@/app/design/format";
import type { RealtimeStatus } from "@/app/store/realtimeHealth";
import { syncTexts, syncTooltipLines, type SyncDisplayInputs } from "./footerModel";

function WithTooltip({ tip, children }: { tip: ReactNode; children: ReactNode }) {
  return (
    <Tooltip>
      <TooltipTrigger asChild>{children}</TooltipTrigger>
      <TooltipContent side="top">{tip}</TooltipContent>
    </Tooltip>
  );
}

/** A 24 px icon button; a disabled one stays focusable, is announced disabled and ignores presses. */
export function FooterIconButton({ label, tip, disabled = false, onPress, children, testId }: {
  label: string;
  tip: string;
  disabled?: boolean;
  onPress(): void;
  children: ReactNode;
  testId?: string;
}) {
  return (
    <WithTooltip tip={tip}>
      <button
        type="button"
        data-testid={testId}
        aria-label={label}
        aria-disabled={disabled || undefined}
        onClick={disabled ? undefined : onPress}
        className={joinClassNames("flex h-6 w-6 items-center justify-center rounded text-text-secondary hover:bg-hover-overlay", disabled && "opacity-50 cursor-default hover:bg-transparent")}
      >
        {children}
      </button>
    </WithTooltip>
  );
}

export function GridToggle({ enabled, size, onToggle }: { enabled: boolean; size: number; onToggle(): void }) {
  return (
    <WithTooltip tip="Toggle grid (G)">
      <button
        type="button"
        data-testid="grid-toggle"
        aria-label="Toggle grid visibility"
        aria-pressed={enabled}
        onClick={onToggle}
        className={joinClassNames("flex h-6 items-center gap-1 rounded px-1.5 hover:bg-hover-overlay", enabled ? "text-text-primary" : "text-text-secondary")}
      >
        <Grid3x3 size={12} aria-hidden="true" />
        <span>{enabled ? `Grid: ${size}px` : "Grid: off"}</span>
      </button>
    </WithTooltip>
  );
}

export interface PinButtonProps {
  /** null while the support check has not answered. */
  supported: boolean | null;
  unsupportedText: string;
  pinned: boolean;
  onToggle(): void;
}

export function PinButton({ supported, unsupportedText, pinned, onToggle }: PinButtonProps) {
  const dimmed = supported !== true;
  const tip =
    supported === false
      ? unsupportedText
      : supported === null
        ? "Checking whether this window can be kept on top\u2026"
        : pinned
          ? "Pinned on top (Ctrl/Cmd+Shift+P to unpin)"
          : "Pin window on top (Ctrl/Cmd+Shift+P)";
  return (
    <WithTooltip tip={tip}>
      <button
        type="button"
        data-testid="window-pin"
        aria-label="Keep window on top"
        aria-pressed={pinned}
        aria-disabled={dimmed || undefined}
        onClick={onToggle}
        className={joinClassNames("flex h-6 w-6 items-center justify-center rounded text-text-secondary hover:bg-hover-overlay", dimmed && "opacity-50")}
      >
        {pinned ? <Pin size={14} aria-hidden="true" /> : <PinOff size={14} aria-hidden="true" />}
      </button>
    </WithTooltip>
  );
}

const SYNC_COLOURS = {
  pending: "text-warning",
  conflict: "text-warning",
  idle: "text-success",
  syncing: "text-primary",
  offline: "text-text-tertiary",
  error: "text-error",
} as const;

function SyncIcon({ display }: { display: keyof typeof SYNC_COLOURS }) {
  switch (display) {
    case "pending":
      return <span className="h-1.5 w-1.5 rounded-full bg-warning" aria-hidden="true" />;
    case "conflict":
    case "error":
      return <AlertTriangle size={12} aria-hidden="true" />;
    case "idle":
      return <Check size={12} aria-hidden="true" />;
    case "syncing":
      return <LoaderCircle size={12} className="animate-spin" aria-hidden="true" />;
    case "offline":
      return <CloudOff size={12} aria-hidden="true" />;
  }
}

export function SyncStatusButton({ inputs, onClick }: { inputs: SyncDisplayInputs; onClick(): void }) {
  const { display, text, label } = syncTexts(inputs);
  const lines = syncTooltipLines(inputs, (moment) => formatRelativeTime(moment));
  const hint = lines.pop();
  const disabled = inputs.status === "syncing" || inputs.status === "offline";
  return (
    <WithTooltip
      tip={
        <span className="flex flex-col">
          {lines.map((line) => (
            <span key={line}>{line}</span>
          ))}
          <span className="text-text-tertiary">{hint}</span>
        </span>
      }
    >
      <button
        type="button"
        data-testid="sync-status"
        aria-label={label}
        aria-busy={inputs.status === "syncing" || undefined}
        disabled={disabled}
        data-error={display === "error" ? (inputs.errorMessage ?? "") : undefined}
        onClick={onClick}
        className={joinClassNames("flex h-6 items-center gap-1 rounded px-1.5 hover:bg-hover-overlay disabled:hover:bg-transparent", SYNC_COLOURS[display])}
      >
        <SyncIcon display={display} />
        <span aria-live="polite">{text}</span>
      </button>
    </WithTooltip>
  );
}

const PILL = {
  connected: { word: "Live", label: "Realtime connected", tip: "Realtime sync is connected", colour: "text-success", dot: "bg-success" },
  disconnected: { word: "Offline", label: "Realtime disconnected", tip: "Realtime sync is offline \u2014 changes will catch up when it reconnects", colour: "text-text-tertiary", dot: "bg-text-tertiary" },
  error: { word: "Reconnecting", label: "Realtime error \u2014 reconnecting", tip: "Realtime sync hit an error; the client is reconnecting", colour: "text-warning", dot: "bg-warning" },
} as const;

export function RealtimePill({ status }: { status: RealtimeStatus }) {
  if (status === "unknown") return null;
  const pill = PILL[status];
  return (
    <WithTooltip tip={pill.tip}>
      <span id="realtime-status-pill" data-testid="realtime-status-pill" role="status" aria-label={pill.label} className={joinClassNames("flex items-center gap-1 rounded-full px-2 py-0.5", pill.colour)}>
        <span className={joinClassNames("h-1.5 w-1.5 rounded-full", pill.dot)} aria-hidden="true" />
        {pill.word}
      </span>
    </WithTooltip>
  );
}

export interface ZoomControlsProps {
  percent: number;
  fitted: boolean;
  atOrigin: boolean;
  onFit(): void;
  onReset(): void;
  onZoomIn(): void;
  onZoomOut(): void;
}

export function ZoomControls({ percent: p, fitted, atOrigin, onFit, onReset, onZoomIn, onZoomOut }: ZoomControlsProps) {
  return (
    <div id="footer-zoom-controls" data-testid="footer-zoom-controls" role="toolbar" aria-label="Zoom controls" className="flex min-w-20 items-center justify-end gap-1">
      <FooterIconButton
        testId="zoom-fit"
        label={fitted ? "View is already fitted to content" : `Fit view to content (current zoom: ${p}%)`}
        tip={fitted ? "Already fitted" : "Fit to content"}
        disabled={fitted}
        onPress={onFit}
      >
        <Shrink size={12} aria-hidden="true" />
      </FooterIconButton>
      <FooterIconButton
        testId="zoom-reset"
        label={atOrigin ? "View is already at origin" : "Reset view to origin (100% zoom)"}
        tip={atOrigin ? "Already at origin" : "Reset to origin"}
        disabled={atOrigin}
        onPress={onReset}
      >
        <Crosshair size={12} aria-hidden="true" />
      </FooterIconButton>
      <FooterIconButton testId="zoom-out" label={`Zoom out (current: ${p}%)`} tip="Zoom out" onPress={onZoomOut}>
        <Minus size={12} aria-hidden="true" />
      </FooterIconButton>
      <span role="status" aria-live="polite" aria-label={`Current zoom: ${p}%`} data-testid="zoom-percent" className="min-w-10 text-center tabular-nums">
        {p}%
      </span>
      <FooterIconButton testId="zoom-in" label={`Zoom in (current: ${p}%)`} tip="Zoom in" onPress={onZoomIn}>
        <Plus size={12} aria-hidden="true" />
      </FooterIconButton>
    </div>
  );
}
