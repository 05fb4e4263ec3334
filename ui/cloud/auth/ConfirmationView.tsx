// The dialog's notice after a sign-up that waits for the address to be confirmed.
import { CheckCircle2 } from "lucide-react";
import { BackToSignIn } from "./ResetPasswordView";

const NEXT_STEPS = ["Open your email inbox", "Look for an email from Plixta", "Click the confirmation link", "Return here to sign in"];

export function ConfirmationView({ email, onBack }: { email: string; onBack(): void }) {
  return (
    <div className="flex flex-col items-center gap-3 text-center text-sm">
      <span className="flex h-12 w-12 items-center justify-center rounded-full bg-success-light text-success" aria-hidden="true">
        <CheckCircle2 size={28} />
      </span>
      <h3 className="m-0 text-base font-semibold">Check your email</h3>
      <p className="m-0 text-text-secondary">
        We've sent a confirmation link to <strong className="text-text-primary">{email}</strong>
      </p>
      <p className="m-0 text-text-secondary">Please click the link in the email to confirm your account and get started.</p>
      <div className="w-full rounded-md border border-border-light p-3 text-left">
        <p className="m-0 mb-1 font-medium">What's next?</p>
        <ol className="m-0 pl-5 text-text-secondary">
          {NEXT_STEPS.map((step) => (
            <li key={step}>{step}</li>
          ))}
        </ol>
      </div>
      <p className="m-0 text-xs text-text-tertiary">Don't see the email? Check your spam folder.</p>
      <BackToSignIn onBack={onBack} focusOnOpen />
    </div>
  );
}
