// Plugs the board tree, the board page, the header's board navigation, the autosave of the open board, the grid's binding to the settings, the
// move planner and the storage adapter into the shell.
import type { ShellContributions } from "@/app/contributions";
import { BoardSidebar } from "./tree/BoardSidebar";
import { lazy } from "react";
import { useOpenBoard } from "./page/openBoard";
import { BoardHeaderNavigation } from "./header/BoardHeaderNavigation";
import { boardAutoSave } from "./runtime";
import { useGridBinding } from "./store/useGridBinding";
import { planMove } from "./order/boardOrder";
import { createDesktopStorageAdapter } from "./storage/desktopStorageAdapter";

// The board page (canvas, editors, image import) arrives in its own chunk so
// that the first paint needs only the shell and the sidebar.
const BoardPage = lazy(() => import("./page/BoardPage").then((m) => ({ default: m.BoardPage })));

export const contributions: Partial<ShellContributions> = {
  sidebar: BoardSidebar,
  canvas: BoardPage,
  boardNavigation: BoardHeaderNavigation,
  useOpenBoard,
  autoSave: boardAutoSave,
  hooks: [useGridBinding],
  planMove,
  adapters: { storage: createDesktopStorageAdapter() },
};
