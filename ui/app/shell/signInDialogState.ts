// Whether the sign-in dialog is open, and the tab its caller asked for. The
// header's sign-in button and the welcome screen open it; the dialog itself
// comes with ui/cloud.
import { create } from "zustand";

export type SignInTabId = "signin" | "signup";

interface SignInDialogState {
  open: boolean;
  tab: SignInTabId;
}

export const useSignInDialog = create<SignInDialogState>(() => ({ open: false, tab: "signin" }));

export function openSignIn(tab: SignInTabId = "signin"): void {
  useSignInDialog.setState({ open: true, tab });
}

export function closeSignIn(): void {
  useSignInDialog.setState({ open: false });
}
