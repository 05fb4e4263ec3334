// The sign-in state as the shell last saw it (the sign-in subsystem's
// `useAuth` contribution, signed out without one), for parts of the page that
// render outside the root's props, such as the sidebar's sections.
import { create } from "zustand";

export interface AuthState {
  signedIn: boolean;
  userId: string | null;
}

export const useAuthState = create<AuthState>(() => ({ signedIn: false, userId: null }));

export function publishAuthState(next: AuthState): void {
  const current = useAuthState.getState();
  if (current.signedIn !== next.signedIn || current.userId !== next.userId) useAuthState.setState(next);
}
