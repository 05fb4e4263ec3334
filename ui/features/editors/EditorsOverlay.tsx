// The open board's editors, drawn over the canvas.
import { useEffect } from "react";
import { ColumnTitleInput } from "./ColumnTitleInput";
import { editing, useEditingState } from "./editing";
import { NoteEditorOverlay } from "./NoteEditorOverlay";
import { TitleEditorModal } from "./TitleEditorModal";
import { TodoEditorOverlay } from "./TodoEditorOverlay";
import { installKeepTypedText } from "./keepTypedText";

function TitleDialog() {
  const element = useEditingState((s) => s.editingTitle);
  if (!element) return null;
  return (
    <TitleEditorModal
      key={element.id}
      element={element}
      onSave={(text) => editing.actions.handleTitleSave(element.id, text)}
      onClose={() => editing.actions.handleTitleCancel()}
      refusalOf={(text) => editing.actions.titleRefusal(element, text)}
    />
  );
}

export function EditorsOverlay() {
  useEffect(() => installKeepTypedText(), []);
  return (
    <>
      <NoteEditorOverlay />
      <TodoEditorOverlay />
      <ColumnTitleInput />
      <TitleDialog />
    </>
  );
}
