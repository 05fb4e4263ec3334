// The bar above the canvas: where the user is on the left (the sidebar toggle
// in a narrow window, then the board navigation), help and the account on
// the right, after the theme and compact-mode switches of the desktop window.
import { HeaderLayout } from "@/app/shell/HeaderLayout";
import { MobileSidebarToggle } from "@/app/shell/MobileControls";
import { ShellSwitches } from "@/app/shell/DefaultSlots";
import { useShellContributions, type UserMenuAccount } from "@/app/contributions";
import { useAppStore } from "@/app/store/appStore";
import { useIsCompact } from "@/app/utils/mediaQuery";
import { openSettings } from "@/app/shell/settingsDialogState";
import { HelpMenu } from "./HelpMenu";
import { UserMenu } from "./UserMenu";

const signedOutAccount: UserMenuAccount = {
  isAuthenticated: false,
  email: null,
  isLoading: false,
  openSignIn: () => undefined,
  openAccountPage: async () => undefined,
  requestSignOut: async () => ({ requiresConfirmation: false }),
  signOut: async () => undefined,
};
const useSignedOut = () => signedOutAccount;

export function Header() {
  const { boardNavigation: Navigation, useUserMenuAccount = useSignedOut } = useShellContributions();
  const account = useUserMenuAccount();
  const compact = useIsCompact();
  const sidebarOpen = useAppStore((s) => s.sidebarOpen);
  const setSidebarOpen = useAppStore((s) => s.setSidebarOpen);
  return (
    <HeaderLayout
      platform="desktop"
      left={
        <>
          {compact && <MobileSidebarToggle open={sidebarOpen} onToggle={() => setSidebarOpen(!sidebarOpen)} />}
          {Navigation ? <Navigation /> : <span className="text-sm text-text-secondary">No board selected</span>}
        </>
      }
      right={
        <>
          <ShellSwitches />
          <HelpMenu />
          <UserMenu account={account} onOpenSettings={() => openSettings()} />
        </>
      }
    />
  );
}
