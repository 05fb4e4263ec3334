// Keeps the board store's grid equal to the device settings `showGrid` and
// `gridSize`, from the first render on.
import { useEffect } from "react";
import { globalSettings } from "@/app/settings/globalSettings";
import { boardStore } from "./boardStore";

export function bindGridToSettings(): () => void {
  const settings = globalSettings();
  const apply = () => {
    const { showGrid, gridSize } = settings.getState();
    boardStore.actions.setGridEnabled(showGrid);
    boardStore.actions.setGridSize(gridSize);
  };
  apply();
  return settings.subscribe(apply);
}

export function useGridBinding(): void {
  useEffect(bindGridToSettings, []);
}
