// Account & Data: the e-mail address (changed on the web) while signed in,
// then the account screen (export, scheduled deletion).
import { Button } from "@/app/design/Button";
import { useAdapters } from "@/app/platform/AdapterProvider";
import { AccountDataSection } from "@/cloud/account/AccountDataSection";
import { desktopEdgeFunctions } from "@/cloud/account/desktopEdgeFunctions";
import { ACCOUNT_PAGE_URL } from "@/cloud/auth/accountPage";
import { useDesktopAuth } from "@/cloud/auth/useDesktopAuth";
import { SettingsSection } from "./SettingsSection";
import type { SettingsAccount } from "./useSettingsAccount";
import { createLogger } from "@/app/platform/logger";

const log = createLogger({ module: "Settings" });

export function AccountTab({ account }: { account: SettingsAccount }) {
  const { url } = useAdapters();
  const { reauthenticateWithOAuth, cancelOAuthSignIn } = useDesktopAuth();
  return (
    <div className="flex flex-col gap-6">
      <SettingsSection title="Account & Data" description="Manage your account data, export your information, or delete your account.">
        {account.signedIn && (
          <div className="flex flex-col items-start gap-2">
            <h4 className="m-0 text-sm font-medium text-text-primary">Email address</h4>
            <p className="m-0 text-sm text-text-secondary">Your email is managed on the web, where the change can be confirmed by email. The desktop app cannot change it for you.</p>
            <Button variant="secondary" size="sm" onClick={() => void url.openUrl(ACCOUNT_PAGE_URL).catch((error: unknown) => log.warn("Could not open the account page:", error))}>
              Change email on the web
            </Button>
          </div>
        )}
      </SettingsSection>
      <AccountDataSection
        isAuthenticated={account.signedIn}
        userEmail={account.email ?? undefined}
        edgeFunctions={desktopEdgeFunctions}
        onReauthenticate={reauthenticateWithOAuth}
        onCancelReauthentication={cancelOAuthSignIn}
      />
    </div>
  );
}
