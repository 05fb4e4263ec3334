import type { ReactNode } from "react";
import { ArrowLeft, House } from "lucide-react";
import { Tooltip, TooltipContent, TooltipTrigger } from "../design/Overlays";
import { joinClassNames } from "../design/classNames";

export interface HeaderLayoutProps {
  platform: "desktop" | "web";
  left?: ReactNode;
  center?: ReactNode;
  right?: ReactNode;
}

export function HeaderLayout({ platform, left, center, right }: HeaderLayoutProps) {
  return (
    <header
      data-testid="header"
      data-platform={platform}
      className="relative z-20 flex h-14 shrink-0 items-center gap-4 border-b border-border-light bg-surface px-3 md:px-6"
    >
      <div data-testid="header-left-slot" className="flex min-w-0 shrink items-center gap-2">
        {left}
      </div>
      <div data-testid="header-center-slot" className="flex min-w-0 flex-1 items-center justify-center">
        {center}
      </div>
      <div data-testid="header-right-slot" className="flex shrink-0 items-center gap-4">
        {right}
      </div>
    </header>
  );
}

function NavButton({ testId, label, disabledLabel, disabled, onClick, children }: {
  testId: string;
  label: string;
  disabledLabel: string;
  disabled: boolean;
  onClick?: () => void;
  children: ReactNode;
}) {
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <button
          type="button"
          data-testid={testId}
          aria-label={disabled ? disabledLabel : label}
          aria-disabled={disabled || undefined}
          onClick={disabled ? undefined : onClick}
          className={joinClassNames("rounded-md p-1.5 text-text-secondary hover:bg-hover-overlay", disabled && "opacity-50")}
        >
          {children}
        </button>
      </TooltipTrigger>
      <TooltipContent side="bottom">{disabled ? disabledLabel : label}</TooltipContent>
    </Tooltip>
  );
}

export interface BoardNavigationProps {
  back?: { disabled: boolean; onClick: () => void };
  home?: { disabled: boolean; onClick: () => void };
  title: ReactNode;
  className?: string;
  "data-testid"?: string;
}

export function BoardNavigation({ back, home, title, className, "data-testid": testId }: BoardNavigationProps) {
  const content = (
    <>
      {back && (
        <NavButton testId="back-button" label="Go to previous board" disabledLabel="No previous board" disabled={back.disabled} onClick={back.onClick}>
          <ArrowLeft size={14} aria-hidden="true" />
        </NavButton>
      )}
      {home && (
        <NavButton testId="home-button" label="Go to home board" disabledLabel="Already on home board" disabled={home.disabled} onClick={home.onClick}>
          <House size={14} aria-hidden="true" />
        </NavButton>
      )}
      <div data-testid="board-section" className="flex min-w-0 items-center gap-2">
        {title}
      </div>
    </>
  );
  if (className === undefined && testId === undefined) return content;
  return (
    <div className={joinClassNames("flex min-w-0 items-center gap-1", className)} data-testid={testId}>
      {content}
    </div>
  );
}

export function SharedBoardBadge({ accessLevel }: { accessLevel: string }) {
  const edit = accessLevel === "edit";
  return (
    <span
      data-testid="shared-board-badge"
      role="status"
      aria-label={edit ? "Shared edit access" : "View only access"}
      className={joinClassNames(
        "rounded-full px-2 py-0.5 text-xs font-medium",
        edit ? "bg-info-light text-info-dark" : "bg-warning-light text-warning-dark",
      )}
    >
      {edit ? "Shared Edit" : "View Only"}
    </span>
  );
}
