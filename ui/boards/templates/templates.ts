// Saving a board's layout as a template and starting a board from one.
import type { Board, BoardData, ElementRecord } from "@/app/records/board";
import { createLogger } from "@/app/platform/logger";
import { emitOnboardingEvent } from "@/app/onboarding/eventChannel";
import { boards, storageService } from "../runtime";
import { boardNameFromTemplate, instantiateTemplateElements, makeTemplateElements } from "./templateElements";

const log = createLogger({ module: "Templates" });
const refreshLog = createLogger({ module: "useBoardTemplates" });

async function refresh(): Promise<void> {
  try {
    await boards.reloadBoards("useBoardTemplates");
  } catch {
    refreshLog.warn("board list refresh failed after a successful write");
  }
}

async function createFilled(name: string, elements: unknown[], isTemplate: boolean): Promise<Board> {
  const created = await storageService.createBoard(name, isTemplate ? { isTemplate: true } : {});
  const board: Board = isTemplate ? { ...created, isTemplate: true } : created;
  try {
    await storageService.saveBoard({ board, elements: elements as ElementRecord[] });
  } catch (error) {
    await storageService.deleteBoard(created.id).catch(() => undefined);
    throw error;
  }
  return board;
}

async function read(id: string, failure: string): Promise<BoardData> {
  const data = await storageService.getBoard(id);
  if (!data) throw new Error(failure);
  return data;
}

export async function saveAsTemplate(boardId: string, name: string): Promise<Board> {
  const source = await read(boardId, `Board ${boardId} could not be loaded`);
  const template = await createFilled(name.trim(), makeTemplateElements(source.elements), true);
  log.info("Saved board as template", { boardId, templateId: template.id });
  await refresh();
  return template;
}

export async function startFromTemplate(template: Board): Promise<Board> {
  const data = await read(template.id, `Template ${template.id} could not be loaded`);
  const board = await createFilled(boardNameFromTemplate(template.name), instantiateTemplateElements(data.elements), false);
  emitOnboardingEvent({ type: "board.created", boardId: board.id });
  await refresh();
  await boards.loadBoardData(board.id);
  return board;
}

export async function deleteTemplate(template: Board): Promise<void> {
  await storageService.deleteBoard(template.id);
  await refresh();
}
