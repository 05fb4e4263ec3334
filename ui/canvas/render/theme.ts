/** Canvas colours per theme, shared by the canvas and the board export. */

export type Theme = "light" | "dark";

export interface CanvasThemeColors {
  canvasBackground: string;
  grid: string;
  gridMajor: string;
  textPrimary: string;
  textSecondary: string;
  textMuted: string;
  surface: string;
  surfaceSecondary: string;
  borderLight: string;
  borderMedium: string;
  selection: string;
  primary: string;
  selectionBackground: string;
  error: string;
  success: string;
}

export const CANVAS_THEME_COLORS: Record<Theme, CanvasThemeColors> = {
  light: {
    canvasBackground: "#FAFAF9", grid: "rgba(0, 0, 0, 0.11)", gridMajor: "rgba(0, 0, 0, 0.12)",
    textPrimary: "#1A1A1A", textSecondary: "#737373", textMuted: "#A3A3A3",
    surface: "#FFFFFF", surfaceSecondary: "#F5F5F5",
    borderLight: "rgba(0, 0, 0, 0.1)", borderMedium: "rgba(0, 0, 0, 0.2)",
    selection: "#2c7a7b", primary: "#2c7a7b", selectionBackground: "rgba(44, 122, 123, 0.15)",
    error: "#DC2626", success: "#22C55E",
  },
  dark: {
    canvasBackground: "#121314", grid: "rgba(255, 255, 255, 0.09)", gridMajor: "rgba(255, 255, 255, 0.13)",
    textPrimary: "#EDEEEB", textSecondary: "#A3A3A3", textMuted: "#737373",
    surface: "#1E211B", surfaceSecondary: "#1A1C17",
    borderLight: "rgba(255, 255, 255, 0.1)", borderMedium: "rgba(255, 255, 255, 0.2)",
    selection: "#64afaf", primary: "#64afaf", selectionBackground: "rgba(100, 175, 175, 0.15)",
    error: "#EF4444", success: "#4ADE80",
  },
};

export const FONT_TEXT = "Inter, sans-serif";
export const FONT_DISPLAY = '"Outfit", sans-serif';
export const FONT_MONO = '"JetBrains Mono", ui-monospace, "SFMono-Regular", Menlo, monospace';
