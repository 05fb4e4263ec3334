// The tips' board-page extension: the tip controller over the open board.
import type { BoardPageExtension } from "@/boards/page/extensions";
import { TipController } from "./TipController";

export const tipsExtension: BoardPageExtension = { id: "onboarding-tips", Overlay: TipController };
