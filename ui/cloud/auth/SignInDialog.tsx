// The sign-in dialog: password sign-in and sign-up on two tabs below the
// Google button, the password-reset view and the notice after a sign-up that
// waits for confirmation. Closing it by its close button, Escape or a click
// outside puts it back on the first view and the initial tab; "Stay local"
// and a successful sign-in leave both as they were.
import { useState } from "react";
import { Check } from "lucide-react";
import { Button } from "../../app/design/Button";
import { Dialog, DialogBody, DialogClose, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../app/design/Dialog";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "../../app/design/Tabs";
import { ConfirmationView } from "./ConfirmationView";
import { GoogleSignIn } from "./GoogleSignIn";
import { ResetPasswordView } from "./ResetPasswordView";
import { SignInForm, SignUpForm } from "./SignInForms";
import type { AuthResult } from "./desktopAuth";
import type { OAuthProvider } from "./OAuthProviderButtons";

export type SignInTab = "signin" | "signup";
type View = "auth" | "reset" | "confirmation-pending";

const VIEW_TEXTS: Record<View, { title: string; description: string }> = {
  auth: {
    title: "Sign in to sync",
    description:
      "Sign in or create an account to enable cloud sync features including syncing across devices and an automatic cloud backup.",
  },
  reset: { title: "Reset your password", description: "Enter your email address to receive a password reset link." },
  "confirmation-pending": {
    title: "Confirm your email",
    description: "Your account has been created. Open the confirmation link we emailed you, then sign in.",
  },
};

const BENEFITS = ["Sync across devices", "Automatic cloud backup", "Your data is encrypted"];

export interface SignInOperations {
  signIn(email: string, password: string): Promise<AuthResult>;
  signUp(email: string, password: string): Promise<AuthResult>;
  resetPassword(email: string): Promise<AuthResult>;
  signInWithOAuth(provider: OAuthProvider): Promise<AuthResult>;
  cancelOAuthSignIn(): void;
  /** The cancel sent while the page goes away. */
  cancelOAuthSignInOnLeave(): void;
}

export interface SignInDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  auth: SignInOperations;
  initialTab?: SignInTab;
}

export function SignInDialog({ open, onOpenChange, auth, initialTab = "signin" }: SignInDialogProps) {
  const [view, setView] = useState<View>("auth");
  const [tab, setTab] = useState<SignInTab>(initialTab);
  const [confirmationEmail, setConfirmationEmail] = useState("");

  const close = () => onOpenChange(false);
  const dismiss = (next: boolean) => {
    if (!next) {
      setView("auth");
      setTab(initialTab);
    }
    onOpenChange(next);
  };
  const backToSignIn = () => {
    setView("auth");
    setTab("signin");
  };
  const texts = VIEW_TEXTS[view];

  return (
    <Dialog open={open} onOpenChange={dismiss}>
      <DialogContent size="small" data-testid="sign-in-dialog" onOpenAutoFocus={(event) => event.preventDefault()}>
        <DialogHeader>
          <DialogTitle>{texts.title}</DialogTitle>
          <DialogClose />
        </DialogHeader>
        <DialogDescription className="sr-only">{texts.description}</DialogDescription>
        <DialogBody className="flex flex-col gap-4">
          {view === "auth" ? (
            <>
              <div className="rounded-md border border-border-light bg-surface-active p-3 text-sm">
                <p className="m-0 mb-1 font-medium">Enable cloud sync to:</p>
                <ul className="m-0 flex list-none flex-col gap-1 p-0 text-text-secondary">
                  {BENEFITS.map((benefit) => (
                    <li key={benefit} className="flex items-center gap-2">
                      <Check size={14} className="text-success" aria-hidden="true" />
                      {benefit}
                    </li>
                  ))}
                </ul>
              </div>
              <GoogleSignIn
                signInWithOAuth={auth.signInWithOAuth}
                cancelOAuthSignIn={auth.cancelOAuthSignIn}
                cancelOAuthSignInOnLeave={auth.cancelOAuthSignInOnLeave}
                onSignedIn={close}
              />
              <Tabs value={tab} onValueChange={(value) => setTab(value as SignInTab)}>
                <TabsList aria-label="Authentication options" className="px-0">
                  <TabsTrigger value="signin">Sign In</TabsTrigger>
                  <TabsTrigger value="signup">Sign Up</TabsTrigger>
                </TabsList>
                <TabsContent value="signin" className="mt-3">
                  <SignInForm signIn={auth.signIn} onSignedIn={close} onForgotPassword={() => setView("reset")} />
                </TabsContent>
                <TabsContent value="signup" className="mt-3">
                  <SignUpForm
                    signUp={auth.signUp}
                    onSignedUp={close}
                    onConfirmationRequired={(email) => {
                      setConfirmationEmail(email);
                      setView("confirmation-pending");
                    }}
                  />
                </TabsContent>
              </Tabs>
            </>
          ) : null}
          {view === "reset" ? <ResetPasswordView resetPassword={auth.resetPassword} onBack={backToSignIn} /> : null}
          {view === "confirmation-pending" ? <ConfirmationView email={confirmationEmail} onBack={backToSignIn} /> : null}
        </DialogBody>
        <DialogFooter>
          <Button variant="ghost" onClick={close}>
            Stay local
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
