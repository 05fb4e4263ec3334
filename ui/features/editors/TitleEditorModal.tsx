/**
 * The title dialog of images, to-do lists and swatches ("Add Title" /
 * "Edit Title"). An empty title removes it.
 */
import { useRef, useState, type FormEvent } from "react";
import { TEXT_LIMITS } from "@/elements/reconstruct";
import type { TitledElement } from "./editingStore";
import { FormDialog, TextField } from "./FormDialog";

export interface TitleEditorModalProps {
  element: TitledElement;
  /** Stores the title; answers the core's refusal, if any. */
  onSave(text: string): string | null;
  onClose(): void;
  /** The core's refusal of a text as typed, or null. */
  refusalOf(text: string): string | null;
}

export function TitleEditorModal({ element, onSave, onClose, refusalOf }: TitleEditorModalProps) {
  const [text, setText] = useState(element.title ?? "");
  const [error, setError] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  // The dialog's content mounts a render after this component, so the field is
  // focused when the dialog hands out its opening focus, not in a mount effect.
  const focusField = (event: Event) => {
    if (!input.current) return;
    event.preventDefault();
    input.current.focus();
    if (element.title) input.current.select();
  };
  const shownError = error ?? refusalOf(text);
  const submit = (event?: FormEvent) => {
    event?.preventDefault();
    const refusal = onSave(text);
    if (refusal) setError(refusal);
  };
  return (
    <FormDialog
      title={element.title ? "Edit Title" : "Add Title"}
      description="The title shown above this element"
      size="small"
      testId="title-editor"
      onSubmit={submit}
      onClose={onClose}
      onOpenAutoFocus={focusField}
    >
      <TextField
        ref={input}
        id="element-title"
        label="Title"
        value={text}
        maxLength={TEXT_LIMITS.title}
        placeholder="Enter title..."
        error={shownError}
        onChange={(e) => {
          setText(e.target.value);
          setError(null);
        }}
      />
    </FormDialog>
  );
}
