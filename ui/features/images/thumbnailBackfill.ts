// Once per board and run, asks the core for cloud thumbnails of the open
// board's pictures that have none, and takes the answer in as a background
// change while the same board is still open.
import { useEffect } from "react";
import { imagesClient } from "@/app/platform/core/images";
import { runSilently } from "@/features/history/scopes";
import type { CanvasElement } from "@/elements/schema";
import { boardStore, useBoardStore } from "@/boards/store/boardStore";
import { createLogger } from "@/app/platform/logger";
import { getErrorMessage } from "@/app/platform/errors";

const log = createLogger();

const typeName = (value: unknown): string => (value === null ? "null" : Array.isArray(value) ? "array" : typeof value);

const done = new Set<string>();

export function backfillCandidates(elements: readonly CanvasElement[]): Array<{ id: string; src: string }> {
  const candidates: Array<{ id: string; src: string }> = [];
  for (const el of elements) {
    if (el.type !== "image") continue;
    const { src, thumbnailSrc } = el as { src?: unknown; thumbnailSrc?: unknown };
    if (typeof src !== "string" || src === "" || src.includes(":") || src.toLowerCase().endsWith(".svg") || thumbnailSrc) continue;
    candidates.push({ id: el.id, src });
  }
  return candidates;
}

const isAnswer = (value: unknown): value is Array<{ id: string; thumbnailSrc: string }> =>
  Array.isArray(value) && value.every((v) => typeof v === "object" && v !== null && typeof v.id === "string" && typeof v.thumbnailSrc === "string");

export async function backfillThumbnails(boardId: string, elements: readonly CanvasElement[]): Promise<void> {
  if (done.has(boardId)) return;
  done.add(boardId);
  const candidates = backfillCandidates(elements);
  if (candidates.length === 0) return;
  let answer: unknown;
  try {
    answer = await imagesClient.backfillCloudThumbnails(boardId, candidates);
  } catch (error) {
    log.warn("cloud thumbnail backfill failed", { reason: getErrorMessage(error, String(error)) });
    return;
  }
  if (!isAnswer(answer)) {
    log.warn("cloud thumbnail backfill returned an unexpected shape", { received: typeName(answer) });
    return;
  }
  if (boardStore.store.getState().currentBoard?.id !== boardId || answer.length === 0) return;
  runSilently(() => boardStore.actions.updateElements(new Map(answer.map((a) => [a.id, { thumbnailSrc: a.thumbnailSrc }]))));
}

export function useThumbnailBackfill(): void {
  const boardId = useBoardStore((s) => s.currentBoard?.id ?? null);
  const ready = useBoardStore((s) => !s.isLoading && !s.readOnly && s.elements.length > 0);
  useEffect(() => {
    if (boardId && ready) void backfillThumbnails(boardId, boardStore.store.getState().elements);
  }, [boardId, ready]);
}
