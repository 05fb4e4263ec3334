// The dialog's password-reset view: one address, the reset mail, and the
// notice that it was sent.
import { useState, type FormEvent } from "react";
import { Button } from "../../app/design/Button";
import { EmailField, FormError, useAuthSubmit, useFocusOnOpen, useFormFields } from "./AuthFields";
import { resetErrors } from "./formRules";
import type { AuthResult } from "./desktopAuth";

export function BackToSignIn({ onBack, focusOnOpen = false }: { onBack(): void; focusOnOpen?: boolean }) {
  const ref = useFocusOnOpen<HTMLButtonElement>();
  return (
    <button ref={focusOnOpen ? ref : undefined} type="button" className="self-center bg-transparent text-sm text-primary hover:underline" onClick={onBack}>
      Back to sign in
    </button>
  );
}

export function ResetPasswordView({ resetPassword, onBack }: { resetPassword(email: string): Promise<AuthResult>; onBack(): void }) {
  const { values, errors, setErrors, change } = useFormFields({ email: "" });
  const { busy, formError, submit } = useAuthSubmit();
  const [sentTo, setSentTo] = useState<string | null>(null);
  const firstField = useFocusOnOpen<HTMLInputElement>();

  if (sentTo !== null) {
    return (
      <div className="flex flex-col gap-3 text-sm">
        <h3 className="m-0 text-base font-semibold">Check your email</h3>
        <p className="m-0 text-text-secondary">
          We've sent a password reset link to <strong className="text-text-primary">{sentTo}</strong>. Please check your inbox and spam folder.
        </p>
        <BackToSignIn onBack={onBack} focusOnOpen />
      </div>
    );
  }

  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    const email = values.email.trim();
    void submit(resetErrors(values.email), setErrors, () => resetPassword(email), () => setSentTo(email));
  };
  return (
    <form noValidate onSubmit={onSubmit} className="flex flex-col gap-3" aria-label="Reset password">
      <p className="m-0 text-sm text-text-secondary">Enter your email address and we'll send you a link to reset your password.</p>
      <FormError text={formError} />
      <fieldset disabled={busy} className="flex flex-col gap-3 border-0 p-0">
        <EmailField ref={firstField} id="reset-email" value={values.email} error={errors.email} onValueChange={change("email")} />
        <Button type="submit" variant="primary" fullWidth>
          {busy ? "Sending..." : "Send reset link"}
        </Button>
      </fieldset>
      <BackToSignIn onBack={onBack} />
    </form>
  );
}
