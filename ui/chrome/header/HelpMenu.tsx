// The header's help menu: the keyboard shortcuts dialog, replaying the tips
// and (in a wide window) reopening the getting-started checklist.
import { useEffect, useRef, useState } from "react";
import { CircleHelp } from "lucide-react";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger, Tooltip, TooltipContent, TooltipTrigger } from "@/app/design/Overlays";
import { Button } from "@/app/design/Button";
import { notifications } from "@/app/notifications/notifications";
import { onboarding } from "@/app/onboarding/onboardingStore";
import { isShortcutsHelpOpen, openShortcutsHelp, subscribeShortcutsHelp } from "@/app/shell/shortcutsHelpState";
import { useOpenLayer } from "@/app/utils/openLayers";
import { useIsCompact } from "@/app/utils/mediaQuery";

export const REPLAY_TIPS_TEXT = "Tips will show again as you work.";

export function HelpMenu() {
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const compact = useIsCompact();
  const openedShortcuts = useRef(false);
  useOpenLayer("menu", open);

  // When the shortcuts dialog opened from here closes, focus comes back to the help button.
  useEffect(
    () =>
      subscribeShortcutsHelp(() => {
        if (isShortcutsHelpOpen() || !openedShortcuts.current) return;
        openedShortcuts.current = false;
        requestAnimationFrame(() => button.current?.focus());
      }),
    [],
  );

  return (
    <DropdownMenu open={open} onOpenChange={setOpen} modal={false}>
      <Tooltip>
        <TooltipTrigger asChild>
          <DropdownMenuTrigger asChild>
            <Button ref={button} variant="ghost" size="icon" aria-label="Help" data-testid="help-menu-button">
              <CircleHelp size={16} aria-hidden="true" />
            </Button>
          </DropdownMenuTrigger>
        </TooltipTrigger>
        <TooltipContent side="bottom">Help</TooltipContent>
      </Tooltip>
      <DropdownMenuContent
        align="end"
        aria-label="Help"
        className="z-[110] w-52"
        onCloseAutoFocus={(event) => {
          // The dialog opens once the menu has closed, so that closing the dialog returns to the help button alone.
          if (!openedShortcuts.current) return;
          event.preventDefault();
          openShortcutsHelp();
        }}
      >
        <DropdownMenuItem
          onSelect={() => {
            openedShortcuts.current = true;
          }}
        >
          Keyboard shortcuts
        </DropdownMenuItem>
        <DropdownMenuItem
          onSelect={() => {
            onboarding().actions.resetHintsSeen();
            notifications.success(REPLAY_TIPS_TEXT, undefined, 4000);
          }}
        >
          Replay tips
        </DropdownMenuItem>
        {!compact && <DropdownMenuItem onSelect={() => onboarding().actions.showChecklist()}>Getting started</DropdownMenuItem>}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
