/**
 * The line under an inline editor whose text cannot be saved: what is
 * refused, and the one explicit way to drop the typed text.
 */
import type { CSSProperties } from "react";

export function RefusalNotice({ id, refusal, onDiscard, style }: { id?: string; refusal: string; onDiscard: () => void; style: CSSProperties }) {
  return (
    <div className="pointer-events-auto absolute z-20 flex max-w-xs flex-col items-start gap-1 rounded-md bg-surface px-2 py-1 text-xs shadow-md" style={style}>
      <p id={id} role="alert" className="text-error">
        {refusal}
      </p>
      <button type="button" className="font-medium text-text-secondary underline hover:text-text-primary" onClick={onDiscard}>
        Discard changes
      </button>
    </div>
  );
}
