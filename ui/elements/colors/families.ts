/**
 * The colour vocabulary: eight colour families with a light and a dark tone
 * set each, the note and to-do colours derived from them, the built-in
 * eight-slot palettes, the canvas backgrounds, the defaults, and the mapping
 * of older default colours onto today's slots.
 */
export type Theme = "light" | "dark";

export interface ToneSet {
  fill: string;
  fillStrong: string;
  wash: string;
  edge: string;
  mark: string;
  ink: string;
}

export interface ColorFamily {
  id: string;
  name: string;
  light: ToneSet;
  dark: ToneSet;
}

/** The colours used to draw one coloured element; an entry may carry only background and text. */
export interface ColorEntry {
  background: string;
  backgroundStrong?: string;
  border?: string;
  accent?: string;
  text: string;
}

export interface PaletteSlot {
  light: ColorEntry;
  dark: ColorEntry;
}

export type SlotPalette = readonly PaletteSlot[];

const tones = (fill: string, fillStrong: string, wash: string, edge: string, mark: string, ink: string): ToneSet => ({ fill, fillStrong, wash, edge, mark, ink });

export const COLOR_FAMILIES: readonly ColorFamily[] = [
  { id: "butter", name: "Butter", light: tones("#F2DD9D", "#E7CE81", "#FCF3DA", "#C4A953", "#916C00", "#483500"), dark: tones("#413611", "#534518", "#26200B", "#64541E", "#BEA247", "#EEE4C7") },
  { id: "clay", name: "Clay", light: tones("#FFD0A8", "#FFBE90", "#FFEEDE", "#E09865", "#B15300", "#582900"), dark: tones("#4C2F19", "#613C22", "#2D1C10", "#75492A", "#DC905B", "#FBDECC") },
  { id: "blush", name: "Blush", light: tones("#FFC7CF", "#FFB4BE", "#FFEAED", "#E78D98", "#B8445A", "#5C222C"), dark: tones("#4F2A2F", "#64373D", "#2F191C", "#79434A", "#E38591", "#FEDADD") },
  { id: "orchid", name: "Orchid", light: tones("#FCCBFD", "#F1B9F4", "#FFECFF", "#CE92D1", "#9C4EA1", "#4D2650"), dark: tones("#452C46", "#583A5A", "#291B2A", "#6A466C", "#C98BCC", "#F3DCF4") },
  { id: "iris", name: "Iris", light: tones("#D2D9FF", "#C2C9FF", "#EEF2FF", "#9DA3EF", "#6363C6", "#303163"), dark: tones("#313353", "#404269", "#1D1F31", "#4D507E", "#979CEB", "#DFE2FF") },
  { id: "sky", name: "Sky", light: tones("#A6E8FF", "#8CDAFF", "#DEF8FF", "#5EB6E6", "#007CBB", "#003D5D"), dark: tones("#153B4F", "#1D4C64", "#0E232F", "#245C79", "#52B0E2", "#CCEAFC") },
  { id: "sage", name: "Sage", light: tones("#B6EFC1", "#A0E2AD", "#E4FBE7", "#76BE86", "#05893E", "#0B441F"), dark: tones("#203F27", "#2B5033", "#142517", "#34613F", "#6CB97E", "#D3EDD7") },
  { id: "stone", name: "Stone", light: tones("#E6DDCD", "#D9CEBB", "#F7F3EC", "#B5A995", "#7F6F56", "#3E372A"), dark: tones("#3B362E", "#4C453C", "#23201B", "#5B5448", "#AFA38E", "#E8E4DC") },
];

export const noteStyle = (t: ToneSet): ColorEntry => ({ background: t.fill, backgroundStrong: t.fillStrong, border: t.edge, accent: t.mark, text: t.ink });
export const todoStyle = (t: ToneSet): ColorEntry => ({ background: t.wash, backgroundStrong: t.fill, border: t.edge, accent: t.mark, text: t.ink });

export interface NamedColor extends ColorEntry {
  id: string;
  name: string;
}

const named = (style: (t: ToneSet) => ColorEntry, theme: Theme): readonly NamedColor[] =>
  COLOR_FAMILIES.map((f) => ({ id: f.id, name: f.name, ...style(f[theme]) }));

/** Note and to-do colours of each family, light tones (the colour grids of the settings dialog). */
export const NOTE_COLORS: readonly NamedColor[] = named(noteStyle, "light");
export const TODO_COLORS: readonly NamedColor[] = named(todoStyle, "light");

const slots = (style: (t: ToneSet) => ColorEntry): SlotPalette => COLOR_FAMILIES.map((f) => ({ light: style(f.light), dark: style(f.dark) }));

export const DEFAULT_NOTE_SLOT_PALETTE: SlotPalette = slots(noteStyle);
export const DEFAULT_TODO_SLOT_PALETTE: SlotPalette = slots(todoStyle);

/** The butter note colour, and the fallback of notes whose colour resolves to nothing. */
export const DEFAULT_NOTE_COLOR = NOTE_COLORS[0]!.background;
export const DEFAULT_NOTE_ENTRY: ColorEntry = NOTE_COLORS[0]!;
export const DEFAULT_TODO_COLOR = TODO_COLORS[0]!.background;
export const DEFAULT_SWATCH_COLOR = "#2c7a7b";

export interface CanvasBackground {
  id: string;
  name: string;
  color: string;
}

export const CANVAS_BACKGROUNDS: Readonly<Record<Theme, readonly CanvasBackground[]>> = {
  light: [
    { id: "paper", name: "Paper", color: "#FAFAF9" },
    { id: "sand", name: "Sand", color: "#FBF2E3" },
    { id: "mist", name: "Mist", color: "#E7F6FF" },
    { id: "meadow", name: "Meadow", color: "#E8F7EA" },
    { id: "haze", name: "Haze", color: "#F4EFFF" },
    { id: "graphite", name: "Graphite", color: "#D7D9DC" },
  ],
  dark: [
    { id: "ink", name: "Ink", color: "#121314" },
    { id: "slate", name: "Slate", color: "#222629" },
    { id: "navy", name: "Navy", color: "#101B31" },
    { id: "forest", name: "Forest", color: "#081F11" },
    { id: "wine", name: "Wine", color: "#2A0F1D" },
    { id: "midnight", name: "Midnight", color: "#050714" },
  ],
};

export const DEFAULT_CANVAS_BACKGROUND: Readonly<Record<Theme, string>> = { light: "#FAFAF9", dark: "#121314" };

type LegacyRow = readonly [light: string, dark: string, slot: number];

// Older settings stored their default colours from these ten-colour lists.
const LEGACY_NOTE: readonly LegacyRow[] = [
  ["#FDF6D3", "#4A4520", 0], ["#DAE8F5", "#1E334B", 5], ["#D8E8D4", "#1F3A1C", 6], ["#F5D5DC", "#4A1C28", 2],
  ["#E4D5EF", "#2E1A45", 3], ["#F8DFC8", "#4A2E12", 1], ["#CEEAE4", "#123D34", 6], ["#F5CCC8", "#4A1814", 2],
  ["#D1D4EF", "#1E2250", 4], ["#E0DDD8", "#3A3835", 7],
];
const LEGACY_TODO: readonly LegacyRow[] = [
  ["#FFFFFF", "#1E2028", 7], ["#F0F2F5", "#2A2D38", 7], ["#E8F0F8", "#182840", 5], ["#E6F2EB", "#142E24", 6],
  ["#F5E8EC", "#3A1A24", 2], ["#EDE6F5", "#28164A", 4], ["#F2EDE4", "#342C1A", 7], ["#E8E8E8", "#2E2E30", 7],
  ["#DFE2E8", "#252838", 7], ["#D8D8DE", "#1A1A28", 7],
];

/** An older default note or to-do colour as the light background of its slot today; other colours unchanged. */
export function migrateLegacyDefaultColor(color: string, kind: "note" | "todo"): string {
  const rows = kind === "note" ? LEGACY_NOTE : LEGACY_TODO;
  const wanted = color.toLowerCase();
  const row = rows.find(([light, dark]) => light.toLowerCase() === wanted || dark.toLowerCase() === wanted);
  if (!row) return color;
  const palette = kind === "note" ? DEFAULT_NOTE_SLOT_PALETTE : DEFAULT_TODO_SLOT_PALETTE;
  return palette[row[2]]!.light.background;
}

/** A stored palette of 8 slots as is, of 10 slots cut to 8; anything else null (take the default). */
export function normalizeSlotPalette<T>(list: readonly T[] | null | undefined): T[] | null {
  if (!Array.isArray(list)) return null;
  if (list.length === 8) return [...list];
  if (list.length === 10) return list.slice(0, 8);
  return null;
}

