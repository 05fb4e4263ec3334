// Plugs the board tree, the header's board navigation, the autosave of the
// open board, the grid's binding to the settings and the move planner into
// the shell. The board page itself comes with its editing features
// (ui/features).
import type { ShellContributions } from "@/app/contributions";
import { BoardSidebar } from "./tree/BoardSidebar";
import { useOpenBoard } from "./page/openBoard";
import { BoardHeaderNavigation } from "./header/BoardHeaderNavigation";
import { boardAutoSave } from "./runtime";
import { useGridBinding } from "./store/useGridBinding";
import { useColorBinding } from "./store/useColorBinding";
import { planMove } from "./order/boardOrder";

export const contributions: Partial<ShellContributions> = {
  sidebar: BoardSidebar,
  boardNavigation: BoardHeaderNavigation,
  useOpenBoard,
  autoSave: boardAutoSave,
  hooks: [useGridBinding, useColorBinding],
  planMove,
};
