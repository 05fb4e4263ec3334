// Tooltips, dropdown menus and scroll areas.
import type { ComponentPropsWithoutRef } from "react";
import * as RadixTooltip from "@radix-ui/react-tooltip";
import * as RadixMenu from "@radix-ui/react-dropdown-menu";
import * as RadixScroll from "@radix-ui/react-scroll-area";
import { joinClassNames } from "./classNames";
import { useFocusReturn } from "../utils/useFocusReturn";

export function TooltipProvider({ delayDuration = 200, ...rest }: ComponentPropsWithoutRef<typeof RadixTooltip.Provider>) {
  return <RadixTooltip.Provider delayDuration={delayDuration} {...rest} />;
}

/** Every tooltip carries its own provider, so it works anywhere. */
export function Tooltip({ delayDuration = 200, ...rest }: ComponentPropsWithoutRef<typeof RadixTooltip.Root>) {
  return (
    <RadixTooltip.Provider delayDuration={delayDuration}>
      <RadixTooltip.Root {...rest} />
    </RadixTooltip.Provider>
  );
}

export const TooltipTrigger = RadixTooltip.Trigger;

export function TooltipContent({ sideOffset = 4, className, ...rest }: ComponentPropsWithoutRef<typeof RadixTooltip.Content>) {
  return (
    <RadixTooltip.Portal>
      <RadixTooltip.Content
        sideOffset={sideOffset}
        className={joinClassNames(
          "z-[300] rounded-md border border-border-light bg-surface px-3 py-1.5 text-xs text-text-primary shadow-md data-[state=delayed-open]:animate-popper-enter data-[state=instant-open]:animate-popper-enter data-[state=closed]:animate-popper-exit",
          className,
        )}
        {...rest}
      />
    </RadixTooltip.Portal>
  );
}

export const DropdownMenu = RadixMenu.Root;
export const DropdownMenuTrigger = RadixMenu.Trigger;

export function DropdownMenuContent({ sideOffset = 4, className, onCloseAutoFocus, ...rest }: ComponentPropsWithoutRef<typeof RadixMenu.Content>) {
  const focus = useFocusReturn();
  return (
    <RadixMenu.Portal>
      <RadixMenu.Content
        sideOffset={sideOffset}
        ref={(node) => {
          if (node) focus.onOpenAutoFocus();
        }}
        onCloseAutoFocus={(event) => {
          onCloseAutoFocus?.(event);
          if (!event.defaultPrevented) focus.onCloseAutoFocus(event);
        }}
        className={joinClassNames(
          "z-50 min-w-[8rem] max-h-[var(--radix-dropdown-menu-content-available-height)] overflow-y-auto rounded-md border border-border-light bg-popover p-1 text-popover-foreground shadow-md data-[state=open]:animate-popper-enter data-[state=closed]:animate-popper-exit",
          className,
        )}
        {...rest}
      />
    </RadixMenu.Portal>
  );
}

export function DropdownMenuItem({
  variant = "default",
  inset = false,
  className,
  ...rest
}: ComponentPropsWithoutRef<typeof RadixMenu.Item> & { variant?: "default" | "destructive"; inset?: boolean }) {
  return (
    <RadixMenu.Item
      className={joinClassNames(
        "relative flex cursor-default select-none items-center gap-2 rounded-sm px-2 py-1.5 text-sm outline-none data-[highlighted]:bg-accent data-[disabled]:pointer-events-none data-[disabled]:opacity-50 [&_svg]:size-4",
        variant === "destructive" && "text-error",
        inset && "pl-8",
        className,
      )}
      {...rest}
    />
  );
}

export function DropdownMenuSeparator({ className, ...rest }: ComponentPropsWithoutRef<typeof RadixMenu.Separator>) {
  return <RadixMenu.Separator className={joinClassNames("-mx-1 my-1 h-px bg-border-light", className)} {...rest} />;
}

export function ScrollArea({ className, children, ...rest }: ComponentPropsWithoutRef<typeof RadixScroll.Root>) {
  return (
    <RadixScroll.Root className={joinClassNames("relative overflow-hidden", className)} {...rest}>
      <RadixScroll.Viewport className="h-full w-full rounded-[inherit]">{children}</RadixScroll.Viewport>
      <RadixScroll.Scrollbar orientation="vertical" className="flex w-2 touch-none select-none p-px">
        <RadixScroll.Thumb className="relative flex-1 rounded-full bg-border-control hover:bg-border-control-strong" />
      </RadixScroll.Scrollbar>
      <RadixScroll.Scrollbar orientation="horizontal" className="flex h-2 touch-none select-none flex-col p-px">
        <RadixScroll.Thumb className="relative flex-1 rounded-full bg-border-control hover:bg-border-control-strong" />
      </RadixScroll.Scrollbar>
      <RadixScroll.Corner />
    </RadixScroll.Root>
  );
}
