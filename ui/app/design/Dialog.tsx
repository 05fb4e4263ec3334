import { forwardRef, useRef, type ComponentPropsWithoutRef, type HTMLAttributes, type ReactNode } from "react";
import * as RadixDialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import { joinClassNames } from "./classNames";
import { useOpenLayer } from "../utils/openLayers";
import { useIsCompact } from "../utils/mediaQuery";
import { useFocusReturn } from "../utils/useFocusReturn";

export function Dialog({ open, onOpenChange, children }: { open: boolean; onOpenChange?: (open: boolean) => void; children: ReactNode }) {
  useOpenLayer("modal", open);
  return (
    <RadixDialog.Root open={open} onOpenChange={onOpenChange}>
      {children}
    </RadixDialog.Root>
  );
}

const MAX_WIDTH = { small: "max-w-[500px]", medium: "max-w-[600px]", large: "max-w-[800px]" } as const;

export interface DialogContentProps extends ComponentPropsWithoutRef<typeof RadixDialog.Content> {
  size?: keyof typeof MAX_WIDTH;
  variant?: "auto" | "default" | "bottom-sheet";
  "data-testid"?: string;
}

export const DialogContent = forwardRef<HTMLDivElement, DialogContentProps>(function DialogContent(
  { size = "medium", variant = "auto", className, children, onOpenAutoFocus, onCloseAutoFocus, onPointerDownOutside, ...rest },
  ref,
) {
  const compact = useIsCompact();
  const focus = useFocusReturn();
  const contentRef = useRef<HTMLDivElement | null>(null);
  const sheet = variant === "bottom-sheet" || (variant === "auto" && compact);
  return (
    <RadixDialog.Portal>
      <RadixDialog.Overlay className="fixed inset-0 z-[200] bg-black/50 animate-overlay-show" />
      <RadixDialog.Content
        ref={(node) => {
          contentRef.current = node;
          if (typeof ref === "function") ref(node);
          else if (ref) ref.current = node;
        }}
        data-variant={sheet ? "bottom-sheet" : "default"}
        className={joinClassNames(
          "fixed z-[201] flex flex-col overflow-hidden bg-surface text-text-primary shadow-lg outline-none",
          sheet
            ? "inset-x-0 bottom-0 w-full max-h-[85vh] rounded-t-xl animate-bottom-sheet-show"
            : joinClassNames("left-1/2 top-1/2 -translate-x-1/2 -translate-y-1/2 w-[90%] max-h-[80vh] rounded-xl animate-content-show", MAX_WIDTH[size]),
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
        onPointerDownOutside={(event) => {
          // Content with pointer events switched off (a nested layer on top) ignores outside presses.
          const node = contentRef.current;
          if (node && getComputedStyle(node).pointerEvents === "none") event.preventDefault();
          onPointerDownOutside?.(event);
        }}
        {...rest}
      >
        {children}
      </RadixDialog.Content>
    </RadixDialog.Portal>
  );
});

export function DialogTitle({ size = "default", className, ...rest }: ComponentPropsWithoutRef<typeof RadixDialog.Title> & { size?: "default" | "large" }) {
  return (
    <RadixDialog.Title
      className={joinClassNames("m-0 font-semibold text-text-primary", size === "large" ? "text-2xl" : "text-xl", className)}
      {...rest}
    />
  );
}

export function DialogDescription({ className, ...rest }: ComponentPropsWithoutRef<typeof RadixDialog.Description>) {
  return <RadixDialog.Description className={joinClassNames("mb-4 text-sm text-text-secondary", className)} {...rest} />;
}

export function DialogClose({ className, "aria-label": label = "Close", children, ...rest }: ComponentPropsWithoutRef<typeof RadixDialog.Close>) {
  return (
    <RadixDialog.Close
      aria-label={label}
      className={joinClassNames("rounded-md bg-transparent p-1 text-text-secondary hover:bg-hover-overlay", className)}
      {...rest}
    >
      {children ?? <X size={16} aria-hidden="true" />}
    </RadixDialog.Close>
  );
}

export function DialogHeader({ noBorder = false, className, ...rest }: HTMLAttributes<HTMLDivElement> & { noBorder?: boolean }) {
  return (
    <div
      className={joinClassNames("flex items-center justify-between p-6", noBorder ? "mb-6" : "border-b border-border-light", className)}
      {...rest}
    />
  );
}

export function DialogBody({ className, ...rest }: HTMLAttributes<HTMLDivElement>) {
  return <div className={joinClassNames("min-h-0 flex-1 overflow-y-auto p-6", className)} {...rest} />;
}

export function DialogFooter({ align = "end", className, ...rest }: HTMLAttributes<HTMLDivElement> & { align?: "start" | "end" | "between" }) {
  const alignment = align === "start" ? "justify-start gap-3" : align === "between" ? "justify-between" : "justify-end gap-3";
  return <div className={joinClassNames("flex items-center border-t border-border-light px-6 py-4", alignment, className)} {...rest} />;
}
