// The wide window's sidebar column: the docked sidebar (240 px, or nothing
// while closed, the width easing between the two) with the 12 × 48 px handle
// on its right edge, vertically centred, that opens and closes it.
import type { ReactNode } from "react";
import { ChevronLeft, ChevronRight } from "lucide-react";
import { Tooltip, TooltipContent, TooltipTrigger } from "../design/Overlays";

export function DockedSidebarColumn({ open, onToggle, children }: { open: boolean; onToggle: () => void; children: ReactNode }) {
  const label = open ? "Collapse sidebar" : "Expand sidebar";
  return (
    <div data-testid="sidebar-column" className="relative z-10 flex shrink-0 transition-[width] duration-200 ease-out" style={{ width: open ? "var(--sidebar-width)" : 0 }}>
      {open && children}
      <Tooltip>
        <TooltipTrigger asChild>
          <button
            type="button"
            data-testid="sidebar-handle"
            aria-label={label}
            aria-expanded={open}
            onClick={onToggle}
            className="absolute top-1/2 left-full z-20 flex h-12 w-3 -translate-y-1/2 items-center justify-center rounded-r-md border border-l-0 border-border-light bg-surface text-text-tertiary hover:text-text-primary"
          >
            {open ? <ChevronLeft size={10} aria-hidden="true" /> : <ChevronRight size={10} aria-hidden="true" />}
          </button>
        </TooltipTrigger>
        <TooltipContent side="right">{label}</TooltipContent>
      </Tooltip>
    </div>
  );
}
