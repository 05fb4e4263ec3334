// The window's sign-in dialog, opened through the sign-in dialog state. Its
// code loads when it is first opened; from then on it stays mounted.
import { lazy, Suspense } from "react";
import { closeSignIn, openSignIn, useSignInDialog } from "../../app/shell/signInDialogState";
import { useOpenedOnce } from "../../app/utils/openedOnce";
import { useDesktopAuth } from "./useDesktopAuth";

const SignInDialog = lazy(() => import("./SignInDialog").then((m) => ({ default: m.SignInDialog })));

export function SignInOverlay() {
  const { open, tab } = useSignInDialog();
  const auth = useDesktopAuth();
  const loaded = useOpenedOnce(open);
  if (!loaded) return null;
  return (
    <Suspense fallback={null}>
      <SignInDialog
        // A caller that asks for another tab gets a dialog that starts on it.
        key={tab}
        open={open}
        onOpenChange={(next) => (next ? openSignIn(tab) : closeSignIn())}
        auth={auth}
        initialTab={tab}
      />
    </Suspense>
  );
}
