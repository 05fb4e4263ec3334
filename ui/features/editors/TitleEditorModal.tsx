/**
 * The title dialog of images, to-do lists and swatches ("Add Title" /
 * "Edit Title"). An empty title removes it.
 */
import { useRef, useState, type FormEvent } from "react";
import { Button } from "@/app/design/Button";
import { Dialog, DialogBody, DialogClose, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/app/design/Dialog";
import { Input, Label } from "@/app/design/Input";
import { TEXT_LIMITS } from "@/elements/reconstruct";
import type { TitledElement } from "./editingStore";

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
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent size="small" aria-describedby={undefined} data-testid="title-editor" onOpenAutoFocus={focusField}>
        <form onSubmit={submit} className="flex min-h-0 flex-col">
          <DialogHeader>
            <DialogTitle>{element.title ? "Edit Title" : "Add Title"}</DialogTitle>
            <DialogClose />
          </DialogHeader>
          <DialogDescription className="sr-only">The title shown above this element</DialogDescription>
          <DialogBody>
            <Label htmlFor="element-title">Title</Label>
            <Input
              ref={input}
              id="element-title"
              value={text}
              maxLength={TEXT_LIMITS.title}
              placeholder="Enter title..."
              hasError={Boolean(shownError)}
              aria-describedby={shownError ? "element-title-error" : undefined}
              onChange={(e) => {
                setText(e.target.value);
                setError(null);
              }}
            />
            {shownError && (
              <p id="element-title-error" role="alert" className="mt-1 text-xs text-error">
                {shownError}
              </p>
            )}
          </DialogBody>
          <DialogFooter>
            <Button variant="secondary" onClick={onClose}>
              Cancel
            </Button>
            <Button variant="primary" type="submit">
              Save
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
