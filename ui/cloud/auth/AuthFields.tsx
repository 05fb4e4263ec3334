// The pieces every sign-in form shares: a labelled field with its error under
// it, the form's error box, and the submit that runs the local rules first,
// then disables the form and awaits the operation.
import { forwardRef, useEffect, useRef, useState, type InputHTMLAttributes } from "react";
import { Input, Label } from "../../app/design/Input";
import { formErrorText } from "./authMessages";
import { hasErrors } from "./formRules";
import type { AuthResult } from "./desktopAuth";

export interface FieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "size" | "onChange"> {
  id: string;
  label: string;
  value: string;
  error?: string | undefined;
  onValueChange(value: string): void;
}

export const Field = forwardRef<HTMLInputElement, FieldProps>(function Field({ id, label, value, error, onValueChange, required, ...rest }, ref) {
  const errorId = `${id}-error`;
  return (
    <div className="flex flex-col gap-1">
      <Label htmlFor={id}>
        {label}
        {required ? <span aria-hidden="true"> *</span> : null}
      </Label>
      <Input
        ref={ref}
        id={id}
        value={value}
        required={required}
        hasError={error !== undefined}
        aria-describedby={error !== undefined ? errorId : undefined}
        onChange={(event) => onValueChange(event.target.value)}
        {...rest}
      />
      {error !== undefined ? (
        <p id={errorId} role="alert" className="text-xs text-error">
          {error}
        </p>
      ) : null}
    </div>
  );
});

/** The address field every form starts with. */
export const EmailField = forwardRef<HTMLInputElement, Omit<FieldProps, "label" | "type">>(function EmailField(props, ref) {
  return <Field ref={ref} label="Email" type="email" autoComplete="email" placeholder="you@example.com" required {...props} />;
});

export function FormError({ text }: { text: string | null }) {
  if (text === null) return null;
  return (
    <div role="alert" className="rounded-md border border-error bg-error/10 px-3 py-2 text-sm text-error">
      {text}
    </div>
  );
}

/** Focuses the element once, when the view that holds it opens. */
export function useFocusOnOpen<T extends HTMLElement>() {
  const ref = useRef<T | null>(null);
  useEffect(() => ref.current?.focus(), []);
  return ref;
}

/** Field values with their errors; editing a field clears its error. */
export function useFormFields<Field extends string>(initial: Record<Field, string>) {
  const [values, setValues] = useState(initial);
  const [errors, setErrors] = useState<Partial<Record<Field, string>>>({});
  const change = (field: Field) => (value: string) => {
    setValues((current) => ({ ...current, [field]: value }));
    setErrors((current) => {
      if (current[field] === undefined) return current;
      const next = { ...current };
      delete next[field];
      return next;
    });
  };
  return { values, errors, setErrors, change };
}

const UNKNOWN_FAILURE = "An error occurred";

/** The operation's result; one that throws counts as a failure with the thrown text. */
export async function settled(run: () => Promise<AuthResult>): Promise<AuthResult> {
  try {
    return await run();
  } catch (thrown) {
    return { success: false, error: thrown instanceof Error ? thrown.message : undefined };
  }
}

/** The submit of a form: local rules, then the operation with the form disabled; failures shown through the text mapping. */
export function useAuthSubmit() {
  const [busy, setBusy] = useState(false);
  const [formError, setFormError] = useState<string | null>(null);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  async function submit<Field extends string>(
    localErrors: Partial<Record<Field, string>>,
    showErrors: (errors: Partial<Record<Field, string>>) => void,
    run: () => Promise<AuthResult>,
    onSuccess: (result: AuthResult & { success: true }) => void,
  ): Promise<void> {
    showErrors(localErrors);
    if (hasErrors(localErrors)) return;
    setFormError(null);
    setBusy(true);
    const result = await settled(run);
    if (!mounted.current) return;
    setBusy(false);
    // A failure without a text still says that something went wrong, never an empty box.
    if (result.success) onSuccess(result);
    else setFormError(formErrorText(result.error) || UNKNOWN_FAILURE);
  }

  return { busy, formError, submit };
}
