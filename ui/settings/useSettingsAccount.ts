// Who is signed in, as the settings dialog shows it: the core's sign-in
// status (`get_auth_status`), read when the dialog opens and again whenever
// the shell's sign-in state or the session's token changes. One small seam,
// so the sign-in screens' own state can take its place.
import { useEffect, useState } from "react";
import { accountClient } from "@/app/platform/core/account";
import { useAdapters } from "@/app/platform/AdapterProvider";
import { useAuthState } from "@/app/store/authState";

export interface SettingsAccount {
  signedIn: boolean;
  userId: string | null;
  email: string | null;
}

const SIGNED_OUT: SettingsAccount = { signedIn: false, userId: null, email: null };

export function useSettingsAccount(): SettingsAccount {
  const shell = useAuthState();
  const { events } = useAdapters();
  const [account, setAccount] = useState<SettingsAccount>(SIGNED_OUT);
  const [generation, setGeneration] = useState(0);

  useEffect(() => events.listen("auth-token-changed", () => setGeneration((g) => g + 1)), [events]);

  useEffect(() => {
    let live = true;
    accountClient.authStatus().then(
      (status) => {
        if (!live) return;
        const signedIn = status?.isAuthenticated === true && typeof status.userId === "string";
        setAccount(signedIn ? { signedIn, userId: status!.userId!, email: status?.email ?? null } : SIGNED_OUT);
      },
      (error: unknown) => {
        console.warn("[Settings] Could not read the sign-in status:", error);
        if (live) setAccount(SIGNED_OUT);
      },
    );
    return () => {
      live = false;
    };
  }, [shell.signedIn, shell.userId, generation]);

  return account;
}
