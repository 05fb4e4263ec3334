import type { CSSProperties } from "react";
import type { LucideIcon } from "lucide-react";
import {
  ArrowLeft, Check, ChevronDown, ChevronLeft, ChevronRight, ChevronUp, CircleCheckBig, CircleQuestionMark, CircleX,
  Columns3, Crosshair, Download, Ellipsis, FileOutput, House, Image, Info, Keyboard, Link, LoaderCircle, Mail, Minus,
  Moon, MoveRight, Palette, Plus, RefreshCw, Settings, Shrink, SlidersHorizontal, SquareCheckBig, StickyNote, Sun,
  TriangleAlert, WifiOff, X,
} from "lucide-react";

/** An icon of the icon set together with its kebab-case name. */
export interface IconDef {
  name: string;
  component: LucideIcon;
}

const def = (name: string, component: LucideIcon): IconDef => ({ name, component });

export const statusIcons = {
  success: def("circle-check-big", CircleCheckBig),
  error: def("circle-x", CircleX),
  warning: def("triangle-alert", TriangleAlert),
  info: def("info", Info),
  dismiss: def("x", X),
};

export const navigationIcons = {
  collapseLeft: def("chevron-left", ChevronLeft),
  expandRight: def("chevron-right", ChevronRight),
  chevronRight: def("chevron-right", ChevronRight),
  chevronUp: def("chevron-up", ChevronUp),
  chevronDown: def("chevron-down", ChevronDown),
  home: def("house", House),
  arrowLeft: def("arrow-left", ArrowLeft),
  zoomIn: def("plus", Plus),
  zoomOut: def("minus", Minus),
  fitToContent: def("shrink", Shrink),
  resetToOrigin: def("crosshair", Crosshair),
};

export const disclosureIcons = {
  done: def("check", Check),
  expand: def("chevron-up", ChevronUp),
  collapse: def("chevron-down", ChevronDown),
  dismiss: def("x", X),
};

export const chromeIcons = {
  keyboard: def("keyboard", Keyboard),
  settings: def("sliders-horizontal", SlidersHorizontal),
  sun: def("sun", Sun),
  moon: def("moon", Moon),
  menu: def("ellipsis", Ellipsis),
  chevronDown: def("chevron-down", ChevronDown),
  spinner: def("loader-circle", LoaderCircle),
  home: def("house", House),
  check: def("check", Check),
  warning: def("triangle-alert", TriangleAlert),
};

export const elementKindIcons = {
  note: def("sticky-note", StickyNote),
  todo: def("square-check-big", SquareCheckBig),
  swatch: def("palette", Palette),
  column: def("columns-3", Columns3),
  link: def("link", Link),
  image: def("image", Image),
  connector: def("move-right", MoveRight),
  export: def("file-output", FileOutput),
};

export const updaterIcons = {
  checking: def("refresh-cw", RefreshCw),
  error: def("triangle-alert", TriangleAlert),
  dismiss: def("x", X),
  download: def("download", Download),
  installing: def("settings", Settings),
  offline: def("wifi-off", WifiOff),
};

export const helpIcons = {
  help: def("circle-question-mark", CircleQuestionMark),
  mail: def("mail", Mail),
  disclosure: def("chevron-down", ChevronDown),
};

export interface IconProps {
  icon: IconDef;
  size?: number;
  "aria-label"?: string;
  "aria-hidden"?: boolean;
  color?: string;
  className?: string;
  style?: CSSProperties;
  "data-testid"?: string;
}

export function Icon({ icon, size = 16, "aria-label": label, "aria-hidden": hidden = true, color, className, style, "data-testid": testId }: IconProps) {
  const Component = icon.component;
  const labelled = label !== undefined && label !== "";
  return (
    <Component
      size={size}
      strokeWidth={1.5}
      color={color}
      className={className}
      style={{ display: "inline-block", verticalAlign: "text-bottom", ...style }}
      data-icon={icon.name}
      data-testid={testId}
      role={labelled ? "img" : undefined}
      aria-label={labelled ? label : undefined}
      aria-hidden={labelled ? undefined : hidden}
    />
  );
}
