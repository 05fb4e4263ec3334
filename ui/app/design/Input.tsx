import { forwardRef, type InputHTMLAttributes, type LabelHTMLAttributes } from "react";
import { cva } from "class-variance-authority";
import { joinClassNames } from "./classNames";

const inputVariants = cva(
  "w-full bg-transparent text-text-primary placeholder:text-text-tertiary outline-none transition-colors duration-micro focus-visible:ring-2 focus-visible:ring-ring",
  {
    variants: {
      size: {
        sm: "px-2 py-1 text-xs rounded-sm",
        md: "px-3 py-2 text-sm rounded-md",
        lg: "px-4 py-3 text-base rounded-lg",
      },
      variant: {
        default: "border border-border-control bg-surface-active focus:border-primary",
        inline: "border border-transparent focus:bg-surface-active focus:border-primary",
        ghost: "border-0",
      },
      hasError: { true: "border-error focus:border-error", false: "" },
    },
    defaultVariants: { size: "md", variant: "default", hasError: false },
  },
);

export interface InputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "size"> {
  size?: "sm" | "md" | "lg";
  variant?: "default" | "inline" | "ghost";
  hasError?: boolean;
}

export const Input = forwardRef<HTMLInputElement, InputProps>(function Input(
  { size, variant, hasError = false, type = "text", className, ...rest },
  ref,
) {
  return (
    <input
      ref={ref}
      type={type}
      aria-invalid={hasError || undefined}
      className={joinClassNames(inputVariants({ size, variant, hasError }), className)}
      {...rest}
    />
  );
});

export const Label = forwardRef<HTMLLabelElement, LabelHTMLAttributes<HTMLLabelElement>>(function Label({ className, onMouseDown, ...rest }, ref) {
  return (
    <label
      ref={ref}
      className={joinClassNames("text-sm font-medium text-text-secondary select-none", className)}
      onMouseDown={(event) => {
        onMouseDown?.(event);
        // A double click on a label must not select text.
        if (!event.defaultPrevented && event.detail > 1) event.preventDefault();
      }}
      {...rest}
    />
  );
});
