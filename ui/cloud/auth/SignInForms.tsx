// The sign-in and sign-up forms of the sign-in dialog.
import type { FormEvent } from "react";
import { Button } from "../../app/design/Button";
import { EmailField, Field, FormError, useAuthSubmit, useFocusOnOpen, useFormFields } from "./AuthFields";
import { passwordRequirements, signInErrors, signUpErrors } from "./formRules";
import type { AuthResult } from "./desktopAuth";

export function SignInForm({
  signIn,
  onSignedIn,
  onForgotPassword,
}: {
  signIn(email: string, password: string): Promise<AuthResult>;
  onSignedIn(): void;
  onForgotPassword(): void;
}) {
  const { values, errors, setErrors, change } = useFormFields({ email: "", password: "" });
  const { busy, formError, submit } = useAuthSubmit();
  const firstField = useFocusOnOpen<HTMLInputElement>();
  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    void submit(signInErrors(values.email, values.password), setErrors, () => signIn(values.email.trim(), values.password), onSignedIn);
  };
  return (
    <form noValidate onSubmit={onSubmit} className="flex flex-col gap-3" aria-label="Sign in">
      <FormError text={formError} />
      <fieldset disabled={busy} className="flex flex-col gap-3 border-0 p-0">
        <EmailField ref={firstField} id="signin-email" value={values.email} error={errors.email} onValueChange={change("email")} />
        <Field
          id="signin-password"
          label="Password"
          type="password"
          autoComplete="current-password"
          required
          value={values.password}
          error={errors.password}
          onValueChange={change("password")}
        />
        <button type="button" className="self-end bg-transparent text-xs text-primary hover:underline" onClick={onForgotPassword}>
          Forgot password?
        </button>
        <Button type="submit" variant="primary" fullWidth>
          {busy ? "Signing in..." : "Sign in"}
        </Button>
      </fieldset>
    </form>
  );
}

export function PasswordRequirements({ password }: { password: string }) {
  return (
    <ul aria-label="Password requirements" className="m-0 flex list-none flex-col gap-0.5 p-0 text-xs">
      {passwordRequirements(password).map((requirement) => (
        <li key={requirement.label} className={requirement.met ? "text-success" : "text-text-tertiary"}>
          <span aria-hidden="true">{requirement.met ? "✓" : "•"}</span> {requirement.label}
        </li>
      ))}
    </ul>
  );
}

export function SignUpForm({
  signUp,
  onSignedUp,
  onConfirmationRequired,
}: {
  signUp(email: string, password: string): Promise<AuthResult>;
  onSignedUp(): void;
  onConfirmationRequired(email: string): void;
}) {
  const { values, errors, setErrors, change } = useFormFields({ email: "", password: "", confirmPassword: "" });
  const { busy, formError, submit } = useAuthSubmit();
  const firstField = useFocusOnOpen<HTMLInputElement>();
  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    const email = values.email.trim();
    void submit(
      signUpErrors(values.email, values.password, values.confirmPassword),
      setErrors,
      () => signUp(email, values.password),
      (result) => {
        if (result.requiresEmailConfirmation) onConfirmationRequired(result.email || email);
        else onSignedUp();
      },
    );
  };
  return (
    <form noValidate onSubmit={onSubmit} className="flex flex-col gap-3" aria-label="Sign up">
      <FormError text={formError} />
      <fieldset disabled={busy} className="flex flex-col gap-3 border-0 p-0">
        <EmailField ref={firstField} id="signup-email" value={values.email} error={errors.email} onValueChange={change("email")} />
        <Field
          id="signup-password"
          label="Password"
          type="password"
          autoComplete="new-password"
          required
          value={values.password}
          error={errors.password}
          onValueChange={change("password")}
        />
        <PasswordRequirements password={values.password} />
        <Field
          id="signup-confirm-password"
          label="Confirm Password"
          type="password"
          autoComplete="new-password"
          required
          value={values.confirmPassword}
          error={errors.confirmPassword}
          onValueChange={change("confirmPassword")}
        />
        <Button type="submit" variant="primary" fullWidth>
          {busy ? "Creating account..." : "Sign up"}
        </Button>
      </fieldset>
    </form>
  );
}
