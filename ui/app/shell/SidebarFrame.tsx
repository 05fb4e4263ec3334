// The sidebar's frame: docked beside the content, or a drawer over it with a
// backdrop in compact mode. Whatever fills the sidebar passes its body as
// children, and may replace the header's title and add a footer.
import { useEffect, useRef, type KeyboardEvent, type ReactNode } from "react";
import { X } from "lucide-react";
import { Button } from "../design/Button";
import { joinClassNames } from "../design/classNames";
import { useAppStore } from "../store/appStore";

export function SidebarFrame({ variant, header, footer, children }: { variant: "docked" | "drawer"; header?: ReactNode; footer?: ReactNode; children: ReactNode }) {
  const setSidebarOpen = useAppStore((s) => s.setSidebarOpen);
  const panelRef = useRef<HTMLElement>(null);
  const isDrawer = variant === "drawer";

  // The drawer is modal: the focus starts on its first control and stays inside.
  useEffect(() => {
    if (isDrawer) focusableIn(panelRef.current)[0]?.focus();
  }, [isDrawer]);

  function onDrawerKeyDown(event: KeyboardEvent<HTMLElement>) {
    // Events from portalled menus bubble here through React; text fields use Escape to cancel their edit.
    const target = event.target as HTMLElement;
    if (!panelRef.current?.contains(target)) return;
    if (event.key === "Escape") {
      if (target.matches("input, textarea") || document.querySelector('[role="dialog"], [role="alertdialog"], [role="menu"]')) return;
      event.preventDefault();
      setSidebarOpen(false);
      return;
    }
    if (event.key !== "Tab") return;
    const controls = focusableIn(panelRef.current);
    if (controls.length === 0) return;
    const first = controls[0]!;
    const last = controls[controls.length - 1]!;
    if (event.shiftKey && document.activeElement === first) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      first.focus();
    }
  }

  const panel = (
    <aside
      ref={panelRef}
      onKeyDown={isDrawer ? onDrawerKeyDown : undefined}
      data-testid="sidebar"
      data-variant={variant}
      className={joinClassNames(
        "flex shrink-0 flex-col border-r border-border-light bg-surface",
        variant === "docked" ? "relative z-10 w-[var(--sidebar-width)]" : "fixed inset-y-0 left-0 z-[201] w-[min(85vw,288px)] shadow-lg animate-overlay-show",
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

const FOCUSABLE = 'button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function focusableIn(root: HTMLElement | null): HTMLElement[] {
  return root ? [...root.querySelectorAll<HTMLElement>(FOCUSABLE)] : [];
}
