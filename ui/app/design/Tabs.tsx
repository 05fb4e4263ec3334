// Tabs: a horizontally scrolling strip of tab buttons over the active tab's
// content. Only the active tab's content is mounted.
import type { ComponentProps, ComponentPropsWithoutRef } from "react";
import * as RadixTabs from "@radix-ui/react-tabs";
import { joinClassNames } from "./classNames";

export const Tabs = RadixTabs.Root;

export function TabsList({ className, ...rest }: ComponentPropsWithoutRef<typeof RadixTabs.List>) {
  return <RadixTabs.List className={joinClassNames("flex shrink-0 gap-1 overflow-x-auto border-b border-border-light px-6", className)} {...rest} />;
}

export function TabsTrigger({ className, ...rest }: ComponentProps<typeof RadixTabs.Trigger>) {
  return (
    <RadixTabs.Trigger
      className={joinClassNames(
        "-mb-px shrink-0 whitespace-nowrap border-b-2 border-transparent bg-transparent px-3 py-2 text-sm text-text-secondary outline-none hover:text-text-primary focus-visible:ring-2 focus-visible:ring-ring data-[state=active]:border-primary data-[state=active]:font-medium data-[state=active]:text-text-primary",
        className,
      )}
      {...rest}
    />
  );
}

export function TabsContent({ className, ...rest }: ComponentPropsWithoutRef<typeof RadixTabs.Content>) {
  return <RadixTabs.Content className={joinClassNames("outline-none", className)} {...rest} />;
}
