import { forwardRef, type ButtonHTMLAttributes, type ReactNode } from "react";
import { Slot } from "@radix-ui/react-slot";
import { cva, type VariantProps } from "class-variance-authority";
import { LoaderCircle } from "lucide-react";
import { joinClassNames } from "./classNames";

export const buttonVariants = cva(
  "inline-flex items-center justify-center gap-2 rounded-md font-medium whitespace-nowrap transition-colors duration-micro focus-visible:outline-2 focus-visible:outline-primary focus-visible:outline-offset-2 disabled:opacity-50 disabled:pointer-events-none",
  {
    variants: {
      variant: {
        default: "bg-transparent border border-border-control text-text-primary hover:bg-surface-hover hover:border-border-control-strong active:bg-surface-active",
        secondary: "bg-transparent border border-border-control text-text-primary hover:bg-surface-hover hover:border-border-control-strong active:bg-surface-active",
        outline: "bg-transparent border border-border-control text-text-primary hover:bg-surface-hover hover:border-border-control-strong active:bg-surface-active",
        primary: "bg-primary text-text-inverse hover:bg-primary-hover active:bg-primary-active",
        destructive: "bg-error text-text-inverse hover:bg-error-hover active:bg-error-active",
        ghost: "bg-transparent text-text-primary hover:bg-hover-overlay active:bg-active-overlay",
      },
      size: {
        sm: "px-3 py-1 text-xs",
        md: "px-4 py-2 text-sm",
        lg: "px-6 py-3 text-base",
        icon: "h-8 w-8 p-0",
      },
      fullWidth: { true: "w-full", false: "" },
    },
    defaultVariants: { variant: "default", size: "md", fullWidth: false },
  },
);

export interface ButtonProps
  extends ButtonHTMLAttributes<HTMLButtonElement>,
    Omit<VariantProps<typeof buttonVariants>, "fullWidth"> {
  loading?: boolean;
  fullWidth?: boolean;
  icon?: ReactNode;
  iconPosition?: "left" | "right";
  asChild?: boolean;
}

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant, size, loading = false, fullWidth = false, icon, iconPosition = "left", asChild = false, disabled, type = "button", className, children, ...rest },
  ref,
) {
  const classes = joinClassNames(buttonVariants({ variant, size, fullWidth }), loading && "cursor-wait", className);
  if (asChild) {
    return (
      <Slot ref={ref} className={classes} {...rest}>
        {children}
      </Slot>
    );
  }
  const shownIcon = loading ? <LoaderCircle size={16} className="animate-spin" aria-hidden="true" /> : icon;
  return (
    <button ref={ref} type={type} className={classes} disabled={disabled || loading} aria-busy={loading || undefined} {...rest}>
      {iconPosition === "left" && shownIcon}
      {children}
      {iconPosition === "right" && shownIcon}
    </button>
  );
});
