/**
 * The column title input over the column's title bar. Enter, Escape and
 * leaving all save; a title the core would refuse keeps the input open,
 * with what is refused beside it, until it is changed or discarded.
 */
import { useLayoutEffect, useRef } from "react";
import { TEXT_LIMITS } from "@/elements/reconstruct";
import { editing, useEditingState } from "./editing";
import { useScreenRect } from "./screenRect";
import { RefusalNotice } from "./RefusalNotice";

export function ColumnTitleInput() {
  const column = useEditingState((s) => s.editingColumn);
  const title = useEditingState((s) => s.editColumnTitle);
  const rect = useScreenRect(column);
  const input = useRef<HTMLInputElement>(null);
  const id = column?.id;
  useLayoutEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, [id]);
  if (!column || !rect) return null;
  const z = rect.zoom;
  const refusal = editing.actions.columnRefusal();
  return (
    <>
      <input
        ref={input}
        aria-label="Column title"
        data-testid="column-title-input"
        value={title}
        maxLength={TEXT_LIMITS.title}
        aria-invalid={refusal ? true : undefined}
        onChange={(e) => editing.actions.setEditColumnTitle(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" || e.key === "Escape") {
            e.preventDefault();
            e.stopPropagation();
            editing.actions.handleColumnSave();
          }
        }}
        onBlur={() => {
          if (editing.store.getState().editingColumn?.id === column.id) editing.actions.handleColumnSave();
        }}
        className="absolute z-10 rounded-md border border-primary bg-surface text-text-primary outline-none"
        style={{
          left: rect.left + column.padding * z,
          top: rect.top + column.titleFontSize * 0.5 * z,
          width: (column.width - 2 * column.padding) * z,
          fontSize: column.titleFontSize * z,
          padding: `${4 * z}px ${8 * z}px`,
          fontFamily: '"Outfit", sans-serif',
        }}
      />
      {refusal && (
        <RefusalNotice refusal={refusal} onDiscard={() => editing.actions.handleColumnCancel()} anchor={{ left: rect.left, top: rect.top, height: 2 * column.titleFontSize * z }} />
      )}
    </>
  );
}
