// The Notes and Todos tabs: the default colour of new notes (to-do lists),
// the eight context-menu colour slots of the current theme, and a preview.
import { ColorSwatchGrid, PaletteSlotEditor } from "@/features/palettes";
import { DEFAULT_NOTE_SLOT_PALETTE, DEFAULT_TODO_SLOT_PALETTE, NOTE_COLORS, TODO_COLORS } from "@/elements/colors/families";
import { resolveElementColors } from "@/elements/colors/resolve";
import { globalSettings, useGlobalSettings } from "@/app/settings/globalSettings";
import { useAppStore } from "@/app/store/appStore";
import { SettingsSection } from "./SettingsSection";

const KINDS = {
  note: {
    title: "Default Note Color",
    description: "Choose the default color for new notes. You can change individual note colors after creation.",
    choices: NOTE_COLORS,
    builtIn: DEFAULT_NOTE_SLOT_PALETTE,
  },
  todo: {
    title: "Default Todo Color",
    description: "Choose the default background color for new todos.",
    choices: TODO_COLORS,
    builtIn: DEFAULT_TODO_SLOT_PALETTE,
  },
} as const;

export function ColorsTab({ kind }: { kind: "note" | "todo" }) {
  const theme = useAppStore((s) => s.theme);
  const defaultColor = useGlobalSettings((s) => (kind === "note" ? s.defaultNoteColor : s.defaultTodoColor));
  const palette = useGlobalSettings((s) => (kind === "note" ? s.noteColorPalette : s.todoColorPalette));
  const actions = globalSettings().getState();
  const { title, description, choices, builtIn } = KINDS[kind];
  const preview = resolveElementColors({ color: defaultColor }, builtIn, theme, choices[0]!);
  return (
    <div className="flex flex-col gap-8">
      <SettingsSection title={title} description={description}>
        <ColorSwatchGrid
          colors={choices}
          value={defaultColor}
          palette={builtIn}
          theme={theme}
          onChange={(color) => (kind === "note" ? actions.setDefaultNoteColor(color) : actions.setDefaultTodoColor(color))}
        />
      </SettingsSection>
      <SettingsSection
        title={`Context Menu Colors (${theme === "dark" ? "Dark" : "Light"} Mode)`}
        description="Customize the 8 colors shown in the context menu. Click a color to edit. Colors are saved separately for light and dark themes."
      >
        <PaletteSlotEditor
          palette={palette}
          theme={theme}
          onSlotChange={(index, slotTheme, entry) => (kind === "note" ? actions.setNoteColorSlot(index, slotTheme, entry) : actions.setTodoColorSlot(index, slotTheme, entry))}
        />
      </SettingsSection>
      <SettingsSection title="Preview">
        {kind === "note" ? (
          <div
            data-testid="note-preview"
            className="w-56 rounded-md p-3"
            style={{ background: preview.background, color: preview.text, border: preview.border ? `1px solid ${preview.border}` : undefined }}
          >
            <p className="m-0 text-sm font-semibold">Note Title</p>
            <p className="m-0 mt-1 text-sm">Note content goes here...</p>
          </div>
        ) : (
          <div data-testid="todo-preview" className="flex w-56 items-center gap-2 rounded-md p-3" style={{ background: preview.background, color: preview.text }}>
            <span className="inline-block h-3.5 w-3.5 rounded-sm" style={{ border: `2px solid ${preview.accent ?? preview.text}` }} />
            <span className="text-sm">Todo item</span>
          </div>
        )}
      </SettingsSection>
    </div>
  );
}
