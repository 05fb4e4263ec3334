// One entry of a context menu.
import type { IconDef } from "@/app/design/Icon";

export interface MenuSlider {
  value: number;
  min: number;
  max: number;
  step: number;
  ariaLabel: string;
  formatLabel: (value: number) => string;
  onChange: (value: number) => void;
}

export interface MenuItem {
  label: string;
  icon?: IconDef;
  /** Drawn as a colour dot instead of the icon. */
  iconColor?: string;
  iconBorderColor?: string;
  layout?: "list" | "grid" | "slider";
  /** Columns of a grid group, 2 to 6 (default 5). */
  gridColumns?: number;
  /** A divider line before the item; it also starts a new group. */
  separator?: boolean;
  action?: () => void;
  slider?: MenuSlider;
}
