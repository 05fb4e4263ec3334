// Plugs the board tree, the board page, the header's board navigation, the
// autosave of the open board, the grid's binding to the settings, the move
// planner and the storage adapter into the shell.
import { lazy } from "react";
import type { ShellContributions } from "@/app/contributions";
import { provideActionServices } from "@/features/actions";
import { BoardSidebar } from "./tree/BoardSidebar";
import { loadBoardPageExtensions } from "./page/extensions";
import { requestBoardRename } from "./tree/renameRequest";
import { useOpenBoard } from "./page/openBoard";
import { BoardHeaderNavigation } from "./header/BoardHeaderNavigation";
import { boardAutoSave } from "./runtime";
import { useGridBinding } from "./store/useGridBinding";
import { planMove } from "./order/boardOrder";
import { createDesktopStorageAdapter } from "./storage/desktopStorageAdapter";

// The board page (canvas, editors, image import) arrives in its own chunk so
// that the first paint needs only the shell and the sidebar.
const BoardPage = lazy(() =>
  Promise.all([import("./page/BoardPage"), loadBoardPageExtensions()]).then(([m]) => ({ default: m.BoardPage })),
);

// The "Rename board" action (F2) starts the header title's rename.
provideActionServices({ startBoardRename: requestBoardRename });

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
