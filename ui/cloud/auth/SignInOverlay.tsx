// The window's sign-in dialog, opened through the sign-in dialog state.
import { closeSignIn, openSignIn, useSignInDialog } from "../../app/shell/signInDialogState";
import { SignInDialog } from "./SignInDialog";
import { useDesktopAuth } from "./useDesktopAuth";

export function SignInOverlay() {
  const { open, tab } = useSignInDialog();
  const auth = useDesktopAuth();
  return (
    <SignInDialog
      // A caller that asks for another tab gets a dialog that starts on it.
      key={tab}
      open={open}
      onOpenChange={(next) => (next ? openSignIn(tab) : closeSignIn())}
      auth={auth}
      initialTab={tab}
    />
  );
}
