// The sidebar's header (logo, keyboard shortcuts, settings and theme switch) and footer
// (the application's version).
import { useEffect, useState } from "react";
import { Keyboard, Moon, Settings, Sun } from "lucide-react";
import { Button } from "@/app/design/Button";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/app/design/Overlays";
import { useAppStore } from "@/app/store/appStore";
import { shellClient } from "@/app/platform/core/shell";
import { openShortcutsHelp } from "@/app/shell/shortcutsHelpState";
import { openSettings } from "@/app/shell/settingsDialogState";
import { CheckForUpdatesButton } from "@/app/update/CheckForUpdatesButton";
import { useShellContributions } from "@/app/contributions";
import { useAuthState } from "@/app/store/authState";
import { createLogger } from "@/app/platform/logger";

const log = createLogger();

const PRODUCT_NAME = "Plixta";
const FALLBACK_VERSION = "0.4.0";

/** The product logo: a badge in the primary colour with the name's first letter. */
export function Logo({ size = 28 }: { size?: number }) {
  return (
    <span
      role="img"
      aria-label={`${PRODUCT_NAME} logo`}
      className="inline-flex shrink-0 items-center justify-center rounded-full bg-primary font-display font-semibold text-text-inverse"
      style={{ width: size, height: size, fontSize: size * 0.6 }}
    >
      {PRODUCT_NAME.charAt(0)}
    </span>
  );
}

export function SidebarHeader() {
  const theme = useAppStore((s) => s.theme);
  const toggleTheme = useAppStore((s) => s.toggleTheme);
  const other = theme === "dark" ? "light" : "dark";
  return (
    <div className="flex w-full items-center justify-between">
      <Logo />
      <div className="flex items-center gap-1">
        <Tooltip>
          <TooltipTrigger asChild>
            <Button variant="ghost" size="icon" aria-label="Keyboard shortcuts" data-testid="sidebar-shortcuts" onClick={openShortcutsHelp}>
              <Keyboard size={16} aria-hidden="true" />
            </Button>
          </TooltipTrigger>
          <TooltipContent side="bottom">Keyboard shortcuts</TooltipContent>
        </Tooltip>
        <Tooltip>
          <TooltipTrigger asChild>
            <Button variant="ghost" size="icon" aria-label="Settings" data-testid="sidebar-settings" onClick={() => openSettings()}>
              <Settings size={16} aria-hidden="true" />
            </Button>
          </TooltipTrigger>
          <TooltipContent side="bottom">Settings</TooltipContent>
        </Tooltip>
        <Tooltip>
          <TooltipTrigger asChild>
            <Button variant="ghost" size="icon" aria-label={`Theme: switch to ${other} mode`} data-testid="sidebar-theme-switch" onClick={toggleTheme}>
              {theme === "dark" ? <Sun size={16} aria-hidden="true" /> : <Moon size={16} aria-hidden="true" />}
            </Button>
          </TooltipTrigger>
          <TooltipContent side="bottom">{`Switch to ${other} mode`}</TooltipContent>
        </Tooltip>
      </div>
    </div>
  );
}

export function versionLabel(version: string): string {
  return version.startsWith("v") ? version : `v${version}`;
}

export function SidebarFooter() {
  const [version, setVersion] = useState<string | null>(null);
  const Feedback = useShellContributions().feedbackTrigger;
  const signedIn = useAuthState((s) => s.signedIn);
  useEffect(() => {
    let live = true;
    shellClient.appVersion().then(
      (answer) => live && setVersion(typeof answer === "string" && answer !== "" ? answer : FALLBACK_VERSION),
      (error: unknown) => {
        log.error("Failed to get app version:", error);
        if (live) setVersion(FALLBACK_VERSION);
      },
    );
    return () => {
      live = false;
    };
  }, []);
  return (
    <div className="flex h-10 shrink-0 items-center border-t border-border-light px-4 text-xs text-text-tertiary" data-testid="sidebar-footer">
      <span data-testid="app-version">{version === null ? "v..." : versionLabel(version)}</span>
      <span className="ml-auto flex items-center gap-1">
        {Feedback && <Feedback syncEnabled={signedIn} />}
        <CheckForUpdatesButton />
      </span>
    </div>
  );
}
