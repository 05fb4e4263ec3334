// What the shell shows in a slot that no feature folder fills: the empty or
// signed-out state, never invented data.
import { useEffect, useState } from "react";
import { Minimize2, Moon, PanelLeft, Sun } from "lucide-react";
import { HeaderLayout } from "./HeaderLayout";
import { MobileSidebarToggle } from "./MobileControls";
import { Button } from "../design/Button";
import { Tooltip, TooltipContent, TooltipTrigger } from "../design/Overlays";
import { useAppStore } from "../store/appStore";
import { useIsCompact } from "../utils/mediaQuery";
import { useOpenLayer } from "../utils/openLayers";
import { createStorageService } from "../platform/storageService";
import { getErrorMessage } from "../platform/errors";
import { notifications } from "../notifications/notifications";
import { SidebarFrame } from "./SidebarFrame";
import { useShellContributions } from "../contributions";

function IconButton({ label, onClick, children, testId }: { label: string; onClick: () => void; children: React.ReactNode; testId: string }) {
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <Button variant="ghost" size="icon" aria-label={label} data-testid={testId} onClick={onClick}>
          {children}
        </Button>
      </TooltipTrigger>
      <TooltipContent side="bottom">{label}</TooltipContent>
    </Tooltip>
  );
}

/** The desktop window's theme and compact-mode switches of the header. */
export function ShellSwitches() {
  const theme = useAppStore((s) => s.theme);
  const toggleTheme = useAppStore((s) => s.toggleTheme);
  const setCompactMode = useAppStore((s) => s.setCompactMode);
  return (
    <>
      <IconButton label={theme === "dark" ? "Switch to light theme" : "Switch to dark theme"} onClick={toggleTheme} testId="theme-toggle">
        {theme === "dark" ? <Sun size={16} aria-hidden="true" /> : <Moon size={16} aria-hidden="true" />}
      </IconButton>
      <IconButton label="Compact mode" onClick={() => setCompactMode(true)} testId="compact-mode-toggle">
        <Minimize2 size={16} aria-hidden="true" />
      </IconButton>
    </>
  );
}

export function DefaultHeader({ boardNavigation: Navigation }: { boardNavigation?: React.ComponentType | undefined } = {}) {
  const sidebarOpen = useAppStore((s) => s.sidebarOpen);
  const toggleSidebar = useAppStore((s) => s.toggleSidebar);
  const setSidebarOpen = useAppStore((s) => s.setSidebarOpen);
  const compactLayout = useIsCompact();
  return (
    <HeaderLayout
      platform="desktop"
      left={
        <>
          {compactLayout ? (
            <MobileSidebarToggle open={sidebarOpen} onToggle={() => setSidebarOpen(!sidebarOpen)} />
          ) : (
            <IconButton label={sidebarOpen ? "Hide sidebar" : "Show sidebar"} onClick={toggleSidebar} testId="sidebar-toggle">
              <PanelLeft size={16} aria-hidden="true" />
            </IconButton>
          )}
          <span className="font-display text-lg font-semibold tracking-tight">Plixta</span>
          {Navigation && <Navigation />}
        </>
      }
      right={<ShellSwitches />}
    />
  );
}

const storage = createStorageService();

/** The board list as the core has it; the full board tree replaces this panel. */
export function EmptySidebar({ variant }: { variant: "docked" | "drawer" }) {
  const boards = useAppStore((s) => s.boards);
  const setBoards = useAppStore((s) => s.setBoards);
  const [loaded, setLoaded] = useState(false);
  useOpenLayer("modal", variant === "drawer");

  useEffect(() => {
    let live = true;
    storage.listBoards().then(
      (list) => {
        if (!live) return;
        setBoards(list);
        setLoaded(true);
      },
      (error: unknown) => {
        if (!live) return;
        notifications.error("Could not load boards", getErrorMessage(error));
      },
    );
    return () => {
      live = false;
    };
  }, [setBoards]);

  return (
    <SidebarFrame variant={variant}>
      <div className="min-h-0 flex-1 overflow-y-auto px-2 pb-4">
        {loaded && boards.length === 0 && <p className="px-2 text-sm text-text-tertiary">No boards yet</p>}
        <ul className="m-0 list-none p-0">
          {boards.map((board) => (
            <li key={board.id} className="truncate rounded-md px-2 py-1.5 text-sm text-text-primary">
              {board.name}
            </li>
          ))}
        </ul>
      </div>
    </SidebarFrame>
  );
}

export function EmptyCanvas() {
  return (
    <main data-testid="canvas-slot" className="relative flex min-h-0 flex-1 items-center justify-center bg-canvas">
      <p className="text-sm text-text-tertiary">No board is open</p>
    </main>
  );
}

/** The footer of compact mode: one button back to the full window. */
export function CompactBar() {
  const setCompactMode = useAppStore((s) => s.setCompactMode);
  const { compactBarPin: Pin } = useShellContributions();
  return (
    <div data-testid="compact-bar" className="flex h-8 shrink-0 items-center justify-end gap-1 border-t border-border-light bg-surface px-2">
      {Pin && <Pin />}
      <Tooltip>
        <TooltipTrigger asChild>
          <Button variant="ghost" size="sm" onClick={() => setCompactMode(false)} data-testid="exit-compact-mode">
            Exit compact mode
          </Button>
        </TooltipTrigger>
        <TooltipContent side="top">Exit compact mode (Ctrl/Cmd+Shift+M)</TooltipContent>
      </Tooltip>
    </div>
  );
}
