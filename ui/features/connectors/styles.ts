/**
 * The style choices the connector menu offers, in menu order. Each value is
 * written as is; "Default" colour removes `lineColor`, so the line takes the
 * theme's text colour. Absent values count as the display defaults.
 */
export const CONNECTOR_LINE_COLORS: ReadonlyArray<{ label: string; value: string | null }> = [
  { label: "Default", value: null },
  { label: "Red", value: "#EF4444" },
  { label: "Orange", value: "#F97316" },
  { label: "Green", value: "#22C55E" },
  { label: "Blue", value: "#3B82F6" },
  { label: "Purple", value: "#A855F7" },
  { label: "Gray", value: "#6B7280" },
];
/** The swatch shown for "Default" in the colour grid. */
export const DEFAULT_LINE_COLOR_SWATCH = "#888888";

export const CONNECTOR_THICKNESSES = [
  { label: "Thin (1px)", value: 1 },
  { label: "Normal (2px)", value: 2 },
  { label: "Thick (4px)", value: 4 },
  { label: "Extra Thick (8px)", value: 8 },
] as const;

export const CONNECTOR_DASH_STYLES = [
  { label: "Solid", value: "solid" },
  { label: "Dashed", value: "dashed" },
  { label: "Dotted", value: "dotted" },
] as const;

export const CONNECTOR_ARROWS = [
  { label: "No Arrow", value: "none" },
  { label: "Arrow at End", value: "end" },
  { label: "Arrow at Start", value: "start" },
  { label: "Arrows Both", value: "both" },
] as const;

export const CONNECTOR_DEFAULTS = { lineThickness: 2, dashStyle: "solid", arrowDirection: "end", lineType: "straight" } as const;
