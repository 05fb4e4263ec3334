/**
 * The line under an inline editor whose text cannot be saved: what is
 * refused, and the one explicit way to drop the typed text. It stays inside
 * the part of the canvas the toolbar leaves free: under the editor when it
 * fits there, else above it, else as low as it fits.
 */
import { useLayoutEffect, useRef, useState } from "react";
import { useBoardStore } from "@/boards/store/boardStore";

const GAP_PX = 4;

interface Anchor {
  left: number;
  top: number;
  height: number;
}

/** The notice's top edge for an editor at `anchor`, within the canvas band from `visible.top` to `visible.bottom`. */
export function refusalNoticeTop(anchor: Anchor, noticeHeight: number, visible: { top: number; bottom: number }): number {
  const below = anchor.top + anchor.height + GAP_PX;
  if (below >= visible.top && below + noticeHeight <= visible.bottom) return below;
  const above = anchor.top - GAP_PX - noticeHeight;
  if (above >= visible.top && above + noticeHeight <= visible.bottom) return above;
  return Math.max(visible.top, Math.min(below, visible.bottom - noticeHeight));
}

export function RefusalNotice({ id, refusal, onDiscard, anchor }: { id?: string; refusal: string; onDiscard: () => void; anchor: Anchor }) {
  const cover = useBoardStore((s) => s.canvasCover);
  const canvasHeight = useBoardStore((s) => s.canvasSize.height);
  const box = useRef<HTMLDivElement>(null);
  const [height, setHeight] = useState(0);
  useLayoutEffect(() => {
    const measured = box.current?.offsetHeight ?? 0;
    if (measured !== height) setHeight(measured);
  });
  const top = refusalNoticeTop(anchor, height, { top: cover.top + GAP_PX, bottom: canvasHeight - cover.bottom - GAP_PX });
  return (
    <div
      ref={box}
      data-testid="refusal-notice"
      className="pointer-events-auto absolute z-20 flex max-w-xs flex-col items-start gap-1 rounded-md bg-surface px-2 py-1 text-xs shadow-md"
      style={{ left: anchor.left, top }}
    >
      <p id={id} role="alert" className="text-error">
        {refusal}
      </p>
      <button type="button" className="font-medium text-text-secondary underline hover:text-text-primary" onClick={onDiscard}>
        Discard changes
      </button>
    </div>
  );
}
