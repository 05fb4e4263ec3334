// Plugs the board tree, the board page, the autosave of the open board, the
// move planner and the storage adapter into the shell.
import type { ShellContributions } from "@/app/contributions";
import { BoardSidebar } from "./tree/BoardSidebar";
import { BoardPage, useOpenBoard } from "./page/BoardPage";
import { boardAutoSave } from "./runtime";
import { planMove } from "./order/boardOrder";
import { createDesktopStorageAdapter } from "./storage/desktopStorageAdapter";

export const contributions: Partial<ShellContributions> = {
  sidebar: BoardSidebar,
  canvas: BoardPage,
  useOpenBoard,
  autoSave: boardAutoSave,
  planMove,
  adapters: { storage: createDesktopStorageAdapter() },
};
