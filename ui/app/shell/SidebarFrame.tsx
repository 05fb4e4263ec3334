// The sidebar's frame: docked beside the content, or a drawer over it with a
// backdrop in compact mode. Whatever fills the sidebar passes its body as
// children, and may replace the header's title and add a footer.
import type { ReactNode } from "react";
import { X } from "lucide-react";
import { Button } from "../design/Button";
import { joinClassNames } from "../design/classNames";
import { useAppStore } from "../store/appStore";

export function SidebarFrame({ variant, header, footer, children }: { variant: "docked" | "drawer"; header?: ReactNode; footer?: ReactNode; children: ReactNode }) {
  const setSidebarOpen = useAppStore((s) => s.setSidebarOpen);
  const panel = (
    <aside
      data-testid="sidebar"
      data-variant={variant}
      className={joinClassNames(
        "flex shrink-0 flex-col border-r border-border-light bg-surface",
        variant === "docked" ? "relative z-10 w-[var(--sidebar-width)]" : "fixed inset-y-0 left-0 z-[201] w-[min(85vw,var(--sidebar-width))] shadow-lg animate-overlay-show",
      )}
    >
      <div className="flex h-14 shrink-0 items-center justify-between px-4">
        {header ?? <span className="text-sm font-semibold text-text-secondary">Boards</span>}
        {variant === "drawer" && (
          <Button variant="ghost" size="icon" aria-label="Close sidebar" onClick={() => setSidebarOpen(false)}>
            <X size={16} aria-hidden="true" />
          </Button>
        )}
      </div>
      {children}
      {footer}
    </aside>
  );
  if (variant === "docked") return panel;
  return (
    <>
      <div className="fixed inset-0 z-[200] bg-black/50 animate-overlay-show" aria-hidden="true" onClick={() => setSidebarOpen(false)} />
      {panel}
    </>
  );
}
