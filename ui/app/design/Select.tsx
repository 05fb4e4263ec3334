import type { ComponentPropsWithoutRef, ReactNode } from "react";
import * as RadixSelect from "@radix-ui/react-select";
import { Check, ChevronDown } from "lucide-react";
import { joinClassNames } from "./classNames";

export const Select = RadixSelect.Root;

export function SelectValue(props: ComponentPropsWithoutRef<typeof RadixSelect.Value>) {
  return <RadixSelect.Value {...props} />;
}

export function SelectTrigger({ className, children, ...rest }: ComponentPropsWithoutRef<typeof RadixSelect.Trigger>) {
  return (
    <RadixSelect.Trigger
      className={joinClassNames(
        "flex w-full items-center justify-between gap-2 rounded-lg border border-border-control bg-surface-active p-3 text-sm text-text-primary outline-none focus-visible:ring-2 focus-visible:ring-ring aria-[invalid=true]:border-error",
        className,
      )}
      {...rest}
    >
      {children}
      <RadixSelect.Icon>
        <ChevronDown size={12} className="text-text-secondary" aria-hidden="true" />
      </RadixSelect.Icon>
    </RadixSelect.Trigger>
  );
}

export function SelectContent({ className, children, position = "popper", sideOffset = 4, ...rest }: ComponentPropsWithoutRef<typeof RadixSelect.Content>) {
  return (
    <RadixSelect.Portal>
      <RadixSelect.Content
        position={position}
        sideOffset={sideOffset}
        className={joinClassNames(
          "z-[250] max-h-[300px] min-w-[var(--radix-select-trigger-width)] overflow-hidden rounded-lg border border-border-light bg-surface text-text-primary shadow-md animate-popover-content-show",
          className,
        )}
        {...rest}
      >
        <RadixSelect.Viewport className="p-1">{children}</RadixSelect.Viewport>
      </RadixSelect.Content>
    </RadixSelect.Portal>
  );
}

export function SelectItem({ className, children, ...rest }: ComponentPropsWithoutRef<typeof RadixSelect.Item> & { children: ReactNode }) {
  return (
    <RadixSelect.Item
      className={joinClassNames(
        "relative flex cursor-default select-none items-center rounded-md py-2 pl-3 pr-8 text-sm outline-none data-[highlighted]:bg-surface-hover data-[disabled]:opacity-50",
        className,
      )}
      {...rest}
    >
      <RadixSelect.ItemText>{children}</RadixSelect.ItemText>
      <RadixSelect.ItemIndicator className="absolute right-3">
        <Check size={12} className="text-primary" aria-hidden="true" />
      </RadixSelect.ItemIndicator>
    </RadixSelect.Item>
  );
}

export function SelectLabel({ className, ...rest }: ComponentPropsWithoutRef<typeof RadixSelect.Label>) {
  return <RadixSelect.Label className={joinClassNames("px-3 py-1 text-xs font-semibold text-text-secondary", className)} {...rest} />;
}
