// Hands the device settings' colours to the element model from the first
// render on: the note and to-do slot palettes the canvas draws with, and the
// default colours of new notes and to-do lists (a board's own defaults still
// come first).
import { useEffect } from "react";
import { globalSettings } from "@/app/settings/globalSettings";
import { setUserSlotPalettes } from "@/elements/colors/resolve";
import { setGlobalDefaultColors } from "@/elements/create";

export function bindColorsToSettings(): () => void {
  const settings = globalSettings();
  const apply = () => {
    const { noteColorPalette, todoColorPalette, defaultNoteColor, defaultTodoColor } = settings.getState();
    setUserSlotPalettes({ note: noteColorPalette, todo: todoColorPalette });
    setGlobalDefaultColors({ note: defaultNoteColor, todo: defaultTodoColor });
  };
  apply();
  return settings.subscribe(apply);
}

export function useColorBinding(): void {
  useEffect(bindColorsToSettings, []);
}
