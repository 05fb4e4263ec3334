import { PanelLeft, Shrink } from "lucide-react";

export function MobileSidebarToggle({ open, onToggle }: { open: boolean; onToggle: () => void }) {
  return (
    <button
      type="button"
      data-testid="mobile-sidebar-toggle"
      aria-label={open ? "Close sidebar" : "Open sidebar"}
      aria-expanded={open}
      onClick={onToggle}
      className="rounded-md p-1.5 text-text-secondary hover:bg-hover-overlay md:hidden"
    >
      <PanelLeft size={16} aria-hidden="true" />
    </button>
  );
}

export function MobileFitButton({ disabled, onFit }: { disabled: boolean; onFit: () => void }) {
  return (
    <button
      type="button"
      data-testid="mobile-fit-button"
      aria-label="Fit to content"
      disabled={disabled}
      onClick={onFit}
      className="fixed right-4 z-20 flex h-12 w-12 items-center justify-center rounded-full bg-surface text-text-primary shadow-lg disabled:opacity-50"
      style={{ bottom: "calc(80px + env(safe-area-inset-bottom))" }}
    >
      <Shrink size={20} aria-hidden="true" />
    </button>
  );
}
