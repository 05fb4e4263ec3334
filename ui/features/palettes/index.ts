// Colour palettes: the pickers (the colour vocabulary lives in elements/colors).
// The canvas draws notes and to-dos with the active slot palettes, which this
// extension hands to it.
import { useStore } from "zustand";
import type { BoardPageExtension } from "@/boards/page/extensions";
import { DEFAULT_NOTE_SLOT_PALETTE, DEFAULT_TODO_SLOT_PALETTE } from "@/elements/colors/families";
import { userSlotPalettes } from "@/elements/colors/resolve";

export { BackgroundPicker, ColorSwatchGrid, PaletteSlotEditor } from "./pickers";

export const palettesExtension: BoardPageExtension = {
  id: "palettes",
  useCanvasProps: () => {
    const note = useStore(userSlotPalettes, (s) => s.note);
    const todo = useStore(userSlotPalettes, (s) => s.todo);
    return { palettes: { note: note ?? DEFAULT_NOTE_SLOT_PALETTE, todo: todo ?? DEFAULT_TODO_SLOT_PALETTE } };
  },
};
