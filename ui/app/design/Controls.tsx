// Radio groups, switches, sliders, collapsibles and separators.
import type { ComponentPropsWithoutRef, HTMLAttributes, ReactNode } from "react";
import * as RadixRadio from "@radix-ui/react-radio-group";
import * as RadixSwitch from "@radix-ui/react-switch";
import * as RadixSlider from "@radix-ui/react-slider";
import * as RadixCollapsible from "@radix-ui/react-collapsible";
import { joinClassNames } from "./classNames";

export function RadioGroup({ orientation = "vertical", loop = true, className, ...rest }: ComponentPropsWithoutRef<typeof RadixRadio.Root>) {
  return (
    <RadixRadio.Root
      orientation={orientation}
      loop={loop}
      className={joinClassNames("flex", orientation === "horizontal" ? "flex-row gap-6" : "flex-col gap-3", className)}
      {...rest}
    />
  );
}

export function RadioGroupItem({ id, children, className, ...rest }: ComponentPropsWithoutRef<typeof RadixRadio.Item> & { children?: ReactNode }) {
  return (
    <div className="flex items-center gap-2">
      <RadixRadio.Item
        id={id}
        className={joinClassNames(
          "flex h-4 w-4 items-center justify-center rounded-full border border-border-control bg-transparent outline-none focus-visible:ring-2 focus-visible:ring-ring data-[state=checked]:border-primary data-[state=checked]:bg-primary disabled:opacity-50",
          className,
        )}
        {...rest}
      >
        <RadixRadio.Indicator className="block h-2 w-2 rounded-full bg-white" />
      </RadixRadio.Item>
      {children !== undefined && (
        <label htmlFor={id} className="text-sm text-text-primary">
          {children}
        </label>
      )}
    </div>
  );
}

const SWITCH_SIZES = {
  sm: { track: "h-4 w-7", thumb: "h-3 w-3 data-[state=checked]:translate-x-3" },
  md: { track: "h-5 w-9", thumb: "h-4 w-4 data-[state=checked]:translate-x-4" },
  lg: { track: "h-6 w-11", thumb: "h-5 w-5 data-[state=checked]:translate-x-5" },
} as const;

export function Switch({ size = "md", className, ...rest }: ComponentPropsWithoutRef<typeof RadixSwitch.Root> & { size?: keyof typeof SWITCH_SIZES }) {
  const s = SWITCH_SIZES[size];
  return (
    <RadixSwitch.Root
      className={joinClassNames(
        "inline-flex shrink-0 items-center rounded-full bg-border-control p-0.5 outline-none transition-colors duration-micro focus-visible:ring-2 focus-visible:ring-ring data-[state=checked]:bg-primary disabled:opacity-50",
        s.track,
        className,
      )}
      {...rest}
    >
      <RadixSwitch.Thumb className={joinClassNames("block translate-x-0 rounded-full bg-surface transition-transform duration-micro", s.thumb)} />
    </RadixSwitch.Root>
  );
}

export function Slider({ min = 0, max = 100, step = 1, orientation = "horizontal", className, value, defaultValue, ...rest }: ComponentPropsWithoutRef<typeof RadixSlider.Root>) {
  const thumbs = (value ?? defaultValue ?? [min]).length;
  return (
    <RadixSlider.Root
      min={min}
      max={max}
      step={step}
      orientation={orientation}
      value={value}
      defaultValue={defaultValue}
      className={joinClassNames(
        "relative flex touch-none select-none items-center data-[orientation=horizontal]:h-4 data-[orientation=horizontal]:w-full data-[orientation=vertical]:h-full data-[orientation=vertical]:w-4 data-[orientation=vertical]:flex-col data-[disabled]:opacity-50",
        className,
      )}
      {...rest}
    >
      <RadixSlider.Track className="relative grow overflow-hidden rounded-full bg-surface-secondary data-[orientation=horizontal]:h-1.5 data-[orientation=vertical]:w-1.5">
        <RadixSlider.Range className="absolute bg-primary data-[orientation=horizontal]:h-full data-[orientation=vertical]:w-full" />
      </RadixSlider.Track>
      {Array.from({ length: thumbs }, (_, i) => (
        <RadixSlider.Thumb
          key={i}
          className="block h-4 w-4 rounded-full border-2 border-primary bg-surface outline-none transition-transform duration-micro focus-visible:ring-2 focus-visible:ring-ring active:scale-110"
        />
      ))}
    </RadixSlider.Root>
  );
}

export const Collapsible = RadixCollapsible.Root;
export const CollapsibleTrigger = RadixCollapsible.Trigger;

export function CollapsibleContent({ className, ...rest }: ComponentPropsWithoutRef<typeof RadixCollapsible.Content>) {
  return (
    <RadixCollapsible.Content
      className={joinClassNames("overflow-hidden data-[state=open]:animate-collapsible-open data-[state=closed]:animate-collapsible-close", className)}
      {...rest}
    />
  );
}

export function Separator({
  orientation = "horizontal",
  decorative = true,
  className,
  ...rest
}: HTMLAttributes<HTMLDivElement> & { orientation?: "horizontal" | "vertical"; decorative?: boolean }) {
  return (
    <div
      role={decorative ? "none" : "separator"}
      aria-orientation={decorative ? undefined : orientation}
      className={joinClassNames("shrink-0 bg-border-light", orientation === "horizontal" ? "h-px w-full" : "h-full w-px", className)}
      {...rest}
    />
  );
}

const KBD_SIZES = { sm: "min-w-[1.25rem] text-2xs px-1", md: "min-w-[1.5rem] text-xs px-1.5", lg: "min-w-[1.75rem] text-sm px-2" } as const;

export function Kbd({ variant = "default", size = "md", className, ...rest }: HTMLAttributes<HTMLElement> & { variant?: "default" | "outline"; size?: keyof typeof KBD_SIZES }) {
  return (
    <kbd
      className={joinClassNames(
        "inline-flex items-center justify-center rounded-sm border border-border-medium font-mono",
        variant === "default" ? "bg-surface-active text-text-primary" : "bg-transparent text-text-secondary",
        KBD_SIZES[size],
        className,
      )}
      {...rest}
    />
  );
}

export const KbdGroup = ({ className, ...rest }: HTMLAttributes<HTMLSpanElement>) => (
  <span className={joinClassNames("inline-flex items-center gap-1", className)} {...rest} />
);
