/**
 * The frame of the element dialogs that edit a small form: a heading with its
 * close button, a description for screen readers, the fields, and Cancel /
 * Save. Submitting (Save or Enter) calls `onSubmit`; closing calls `onClose`.
 * `TextField` is their labelled text field with its error line.
 */
import type { FormEvent, ReactNode, Ref } from "react";
import { Button } from "@/app/design/Button";
import { Dialog, DialogBody, DialogClose, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/app/design/Dialog";
import { Input, Label, type InputProps } from "@/app/design/Input";

export interface FormDialogProps {
  title: string;
  /** Read to screen readers only. */
  description: string;
  size: "small" | "medium";
  testId: string;
  onSubmit(event?: FormEvent): void;
  onClose(): void;
  onOpenAutoFocus?(event: Event): void;
  /** Leaves checking the fields to `onSubmit` rather than the browser. */
  noValidate?: boolean;
  children: ReactNode;
}

export function FormDialog({ title, description, size, testId, onSubmit, onClose, onOpenAutoFocus, noValidate, children }: FormDialogProps) {
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent size={size} aria-describedby={undefined} data-testid={testId} onOpenAutoFocus={onOpenAutoFocus}>
        <form noValidate={noValidate} onSubmit={onSubmit} className="flex min-h-0 flex-col">
          <DialogHeader>
            <DialogTitle>{title}</DialogTitle>
            <DialogClose />
          </DialogHeader>
          <DialogDescription className="sr-only">{description}</DialogDescription>
          <DialogBody>{children}</DialogBody>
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

/** A field's error line, named by `id` for the field's aria-describedby; nothing without a text. */
export const FieldError = ({ id, text }: { id: string; text?: string | null }) =>
  text ? (
    <p id={id} role="alert" className="mt-1 text-xs text-error">
      {text}
    </p>
  ) : null;

export interface TextFieldProps extends Omit<InputProps, "id" | "hasError" | "aria-describedby"> {
  id: string;
  label: string;
  /** Shown below the field (as `<id>-error`, the field's description) and marks the field. */
  error?: string | null;
  ref?: Ref<HTMLInputElement>;
}

export function TextField({ id, label, error, ...input }: TextFieldProps) {
  const errorId = `${id}-error`;
  return (
    <>
      <Label htmlFor={id}>{label}</Label>
      <Input id={id} hasError={Boolean(error)} aria-describedby={error ? errorId : undefined} {...input} />
      <FieldError id={errorId} text={error} />
    </>
  );
}
