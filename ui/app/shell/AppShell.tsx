// The application frame. It lays out slots only; what goes into them is
// decided by `App` from the contributions of the feature folders.
import type { CSSProperties, ReactNode } from "react";
import { joinClassNames } from "../design/classNames";

export interface AppShellSlots {
  banner?: ReactNode;
  sidebar?: ReactNode;
  header?: ReactNode;
  canvas?: ReactNode;
  footer?: ReactNode;
  toolbar?: ReactNode;
  overlays?: ReactNode;
}

export interface AppShellProps extends AppShellSlots {
  platform: "desktop" | "web";
  width?: string;
  background?: string;
  color?: string;
  className?: string;
}

export function AppShell({ platform, width = "100vw", background, color, className, banner, sidebar, header, canvas, footer, toolbar, overlays }: AppShellProps) {
  const style: CSSProperties = {
    width,
    background,
    color,
    paddingTop: "env(safe-area-inset-top)",
    paddingLeft: "env(safe-area-inset-left)",
    paddingRight: "env(safe-area-inset-right)",
  };
  return (
    <div data-testid="app-shell" data-platform={platform} className={joinClassNames("h-app flex flex-col overflow-hidden", className)} style={style}>
      {banner}
      <div data-testid="app-shell-area" className="flex min-h-0 flex-1 overflow-hidden">
        {sidebar}
        <div data-testid="app-shell-content" className="relative flex min-w-0 flex-1 flex-col overflow-hidden">
          {header}
          {canvas}
          {footer}
          {toolbar}
        </div>
      </div>
      {overlays}
    </div>
  );
}

/** Keeps its child mounted, but hidden and inert while compact mode is on. */
export function CompactHidden({ compact, children }: { compact: boolean; children: ReactNode }) {
  return (
    <div className={compact ? "hidden" : "contents"} aria-hidden={compact || undefined} inert={compact || undefined} data-compact-hidden={compact}>
      {children}
    </div>
  );
}
