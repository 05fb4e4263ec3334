/**
 * The note editor: a text area over the note in the note's colours, with
 * the formatting toolbar above it. Leaving it always saves; a text the core
 * would refuse is kept in the editor, with what is refused beside it, until
 * it is changed or discarded.
 */
import { useEffect, useLayoutEffect, useRef, type KeyboardEvent } from "react";
import { useAppStore } from "@/app/store/appStore";
import { boardStore, useBoardStore } from "@/boards/store/boardStore";
import { activeSlotPalettes, resolveElementColors } from "@/elements/colors/resolve";
import { DEFAULT_NOTE_ENTRY } from "@/elements/colors/families";
import { getContentMinHeight, shouldGrow } from "@/canvas/text/textLayout";
import type { ElementOf } from "@/elements/schema";
import { editing, useEditingState } from "./editing";
import { applyMarkup, markupActionForKey, type MarkupAction } from "./markupOps";
import { NoteFormattingToolbar, NOTE_TOOLBAR_LABEL } from "./NoteFormattingToolbar";
import { useScreenRect } from "./screenRect";
import { NOTE_TEXT } from "./caret";
import { capElementSize } from "./textRules";
import { RefusalNotice } from "./RefusalNotice";

const GROWTH_DELAY_MS = 100;
const BLUR_RECHECK_MS = 50;

/** Whether the focus sits where note editing goes on: the toolbar or an open menu. */
export function focusStaysInNoteEditor(target: Element | null): boolean {
  if (!target) return false;
  return Boolean(target.closest(`[role="toolbar"][aria-label="${NOTE_TOOLBAR_LABEL}"]`) || target.closest('[role="menu"]'));
}

function grow(note: ElementOf<"note">, textarea: HTMLTextAreaElement | null, content: string): void {
  const current = boardStore.document.getState().elements.find((e) => e.id === note.id);
  if (!current || current.type !== "note" || !textarea) return;
  const zoom = boardStore.document.getState().viewport.zoom;
  const contentHeight = getContentMinHeight({ ...current, content }, current.width);
  const { shouldExpand, newHeight } = shouldGrow(textarea.scrollHeight, zoom, current.height, 48, contentHeight);
  const height = capElementSize(newHeight);
  if (shouldExpand && height > current.height) editing.actions.growElement(note.id, height);
}

export function NoteEditorOverlay() {
  const note = useEditingState((s) => s.editingNote);
  const content = useEditingState((s) => s.editContent);
  const saveRefusal = useEditingState((s) => s.refusal);
  const live = useBoardStore((s) => (note ? s.elements.find((e) => e.id === note.id) : undefined));
  const theme = useAppStore((s) => s.theme);
  const shown = live?.type === "note" ? live : note;
  const rect = useScreenRect(shown);
  const textarea = useRef<HTMLTextAreaElement>(null);
  const growthTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const blurTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const pendingSelection = useRef<{ text: string; start: number; end: number } | null>(null);

  const noteId = note?.id;
  useLayoutEffect(() => {
    const area = textarea.current;
    if (!area || !noteId) return;
    area.focus();
    const caret = editing.store.getState().pendingCaret ?? area.value.length;
    area.setSelectionRange(caret, caret);
  }, [noteId]);

  // A formatting action's selection is set as soon as its text is committed,
  // so keys typed right after it land where the action left the caret.
  useLayoutEffect(() => {
    const sel = pendingSelection.current;
    const area = textarea.current;
    if (!sel || !area || area.value !== sel.text) return;
    pendingSelection.current = null;
    area.focus();
    area.setSelectionRange(sel.start, sel.end);
  });

  useEffect(
    () => () => {
      if (growthTimer.current) clearTimeout(growthTimer.current);
      if (blurTimer.current) clearTimeout(blurTimer.current);
    },
    [noteId],
  );

  if (!note || !shown || !rect) return null;
  const refusal = editing.actions.noteRefusal() ?? saveRefusal;
  const colors = resolveElementColors(shown, activeSlotPalettes().note, theme, DEFAULT_NOTE_ENTRY);

  const flushGrowth = () => {
    if (growthTimer.current) clearTimeout(growthTimer.current);
    growthTimer.current = null;
    grow(note, textarea.current, editing.store.getState().editContent);
  };
  const save = () => {
    flushGrowth();
    editing.actions.handleNoteSave();
  };
  const change = (text: string) => {
    editing.actions.setEditContent(text);
    if (growthTimer.current) clearTimeout(growthTimer.current);
    growthTimer.current = setTimeout(() => grow(note, textarea.current, editing.store.getState().editContent), GROWTH_DELAY_MS);
  };
  const applyAction = (action: MarkupAction) => {
    const area = textarea.current;
    if (!area) return;
    const next = applyMarkup({ text: area.value, start: area.selectionStart, end: area.selectionEnd }, action);
    if (next.text === area.value) {
      // Nothing to commit (the caret stepped out of a run): move it at once.
      area.focus();
      area.setSelectionRange(next.start, next.end);
      return;
    }
    pendingSelection.current = next;
    change(next.text);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      save();
      return;
    }
    const action = markupActionForKey(e);
    if (action) {
      e.preventDefault();
      e.stopPropagation();
      applyAction(action);
    }
  };
  const onBlur = (e: React.FocusEvent<HTMLTextAreaElement>) => {
    if (focusStaysInNoteEditor(e.relatedTarget as Element | null)) return;
    if (blurTimer.current) clearTimeout(blurTimer.current);
    blurTimer.current = setTimeout(() => {
      blurTimer.current = null;
      const active = document.activeElement;
      if (active === textarea.current || focusStaysInNoteEditor(active)) return;
      if (editing.store.getState().editingNote?.id === note.id) save();
    }, BLUR_RECHECK_MS);
  };

  const z = rect.zoom;
  const scale = Math.min(1.25, Math.max(0.75, 1 / Math.sqrt(z)));
  return (
    <>
      <NoteFormattingToolbar
        onAction={applyAction}
        onMenuClosed={() => textarea.current?.focus()}
        style={{ left: rect.left, top: Math.max(8, rect.top - 40 - 8), transform: `scale(${scale})`, transformOrigin: "top left" }}
      />
      <textarea
        ref={textarea}
        aria-label="Note content"
        data-testid="note-editor"
        aria-invalid={refusal ? true : undefined}
        aria-describedby={refusal ? "note-editor-refusal" : undefined}
        value={content}
        onChange={(e) => change(e.target.value)}
        onKeyDown={onKeyDown}
        onBlur={onBlur}
        onContextMenu={(e) => e.preventDefault()}
        className="absolute z-10 resize-none overflow-hidden rounded-lg border-0 outline-none"
        style={{
          left: rect.left,
          top: rect.top,
          width: rect.width,
          height: rect.height,
          background: colors.background,
          color: colors.text,
          fontFamily: "Inter, sans-serif",
          fontSize: NOTE_TEXT.fontSize * z,
          padding: NOTE_TEXT.padding * z,
          lineHeight: 1.4,
        }}
      />
      {refusal && (
        <RefusalNotice id="note-editor-refusal" refusal={refusal} onDiscard={() => editing.actions.handleNoteCancel()} anchor={rect} />
      )}
    </>
  );
}
