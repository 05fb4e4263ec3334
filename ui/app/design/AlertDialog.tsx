import type { ComponentPropsWithoutRef, HTMLAttributes, ReactNode } from "react";
import * as RadixAlert from "@radix-ui/react-alert-dialog";
import { joinClassNames } from "./classNames";
import { Button, type ButtonProps } from "./Button";
import { useOpenLayer } from "../utils/openLayers";
import { useFocusReturn } from "../utils/useFocusReturn";

export function AlertDialog({ open, onOpenChange, children }: { open: boolean; onOpenChange?: (open: boolean) => void; children: ReactNode }) {
  useOpenLayer("modal", open);
  return (
    <RadixAlert.Root open={open} onOpenChange={onOpenChange}>
      {children}
    </RadixAlert.Root>
  );
}

export function AlertDialogContent({ className, onOpenAutoFocus, onCloseAutoFocus, ...rest }: ComponentPropsWithoutRef<typeof RadixAlert.Content>) {
  const focus = useFocusReturn();
  return (
    <RadixAlert.Portal>
      <RadixAlert.Overlay className="fixed inset-0 z-[200] bg-black/50 animate-overlay-show" />
      <RadixAlert.Content
        className={joinClassNames(
          "fixed left-1/2 top-1/2 z-[201] w-[90%] max-w-[450px] max-h-[calc(100dvh-2rem)] -translate-x-1/2 -translate-y-1/2 overflow-y-auto rounded-xl bg-surface p-6 text-text-primary shadow-lg animate-content-show",
          className,
        )}
        onOpenAutoFocus={(event) => {
          focus.onOpenAutoFocus();
          onOpenAutoFocus?.(event);
        }}
        onCloseAutoFocus={(event) => {
          onCloseAutoFocus?.(event);
          if (!event.defaultPrevented) focus.onCloseAutoFocus(event);
        }}
        {...rest}
      />
    </RadixAlert.Portal>
  );
}

export const AlertDialogHeader = ({ className, ...rest }: HTMLAttributes<HTMLDivElement>) => (
  <div className={joinClassNames("mb-4", className)} {...rest} />
);
export const AlertDialogFooter = ({ className, ...rest }: HTMLAttributes<HTMLDivElement>) => (
  <div className={joinClassNames("mt-6 flex flex-wrap justify-end gap-3", className)} {...rest} />
);
export const AlertDialogTitle = ({ className, ...rest }: ComponentPropsWithoutRef<typeof RadixAlert.Title>) => (
  <RadixAlert.Title className={joinClassNames("text-lg font-semibold text-text-primary", className)} {...rest} />
);
export const AlertDialogDescription = ({ className, asChild, ...rest }: ComponentPropsWithoutRef<typeof RadixAlert.Description>) => (
  <RadixAlert.Description asChild={asChild} className={asChild ? className : joinClassNames("text-sm text-text-secondary", className)} {...rest} />
);

export function AlertDialogCancel({ disabled, children, ...rest }: ButtonProps) {
  return (
    <RadixAlert.Cancel asChild>
      <Button variant="secondary" disabled={disabled} {...rest}>
        {children}
      </Button>
    </RadixAlert.Cancel>
  );
}

export function AlertDialogAction({ variant = "primary", children, ...rest }: ButtonProps) {
  return (
    <RadixAlert.Action asChild>
      <Button variant={variant} {...rest}>
        {children}
      </Button>
    </RadixAlert.Action>
  );
}
