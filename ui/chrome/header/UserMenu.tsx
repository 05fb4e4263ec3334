// The header's user menu. Signed out: "Enable Cloud Sync", which opens the
// sign-in dialog ("Checking..." once the authentication state has been
// loading for 200 ms). Signed in: the avatar button and its menu with
// "Account", "Settings" and "Sign out", and the sign-out confirmation.
import { lazy, Suspense, useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { ChevronDown } from "lucide-react";
import type { UserMenuAccount } from "@/app/contributions";
import { Button } from "@/app/design/Button";
import { createLogger } from "@/app/platform/logger";
import { useOpenLayer } from "@/app/utils/openLayers";
import { joinClassNames } from "@/app/design/classNames";
import { useOpenedOnce } from "@/app/utils/openedOnce";

// Asked for only at a sign-out, so it loads then.
const SignOutConfirmation = lazy(() => import("./SignOutConfirmation").then((m) => ({ default: m.SignOutConfirmation })));

const log = createLogger();
const SLOW_AUTH_MS = 200;

/** True once loading has lasted 200 ms, false as soon as it ends. */
export function useSlowAuth(loading: boolean): boolean {
  const [slow, setSlow] = useState(false);
  useEffect(() => {
    if (!loading) {
      setSlow(false);
      return;
    }
    const timer = setTimeout(() => setSlow(true), SLOW_AUTH_MS);
    return () => clearTimeout(timer);
  }, [loading]);
  return slow;
}

/** An item of the open menu: closes the menu (focus back on the avatar), then acts. */
function MenuEntry({ onPress, close, disabled = false, children }: { onPress(): void; close(): void; disabled?: boolean; children: ReactNode }) {
  return (
    <button
      type="button"
      role="menuitem"
      disabled={disabled}
      onClick={() => {
        close();
        onPress();
      }}
      className="w-full rounded-sm px-3 py-1.5 text-left text-sm outline-none hover:bg-hover-overlay focus:bg-hover-overlay disabled:opacity-50"
    >
      {children}
    </button>
  );
}

export interface UserMenuProps {
  account: UserMenuAccount;
  onOpenSettings(): void;
}

export function UserMenu({ account, onOpenSettings }: UserMenuProps) {
  const slow = useSlowAuth(account.isLoading);
  const [open, setOpen] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const confirmationLoaded = useOpenedOnce(confirming);
  const avatar = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  useOpenLayer("menu", open);

  const close = () => {
    setOpen(false);
    avatar.current?.focus();
  };

  useEffect(() => {
    if (!open) return;
    menu.current?.querySelector<HTMLElement>('[role="menuitem"]:not([disabled])')?.focus();
    const onPointer = (event: PointerEvent) => {
      const target = event.target as Node;
      if (menu.current?.contains(target) || avatar.current?.contains(target)) return;
      close();
    };
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key === "Escape") close();
    };
    document.addEventListener("pointerdown", onPointer, true);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("pointerdown", onPointer, true);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  if (!account.isAuthenticated) {
    return (
      <Button variant="ghost" size="sm" data-testid="enable-cloud-sync" onClick={account.openSignIn}>
        {slow ? "Checking..." : "Enable Cloud Sync"}
      </Button>
    );
  }

  const onMenuKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const forward = event.key === "ArrowDown" || (event.key === "Tab" && !event.shiftKey);
    const backward = event.key === "ArrowUp" || (event.key === "Tab" && event.shiftKey);
    if (!forward && !backward) return;
    event.preventDefault();
    const items = Array.from(menu.current?.querySelectorAll<HTMLButtonElement>('[role="menuitem"]:not([disabled])') ?? []);
    if (items.length === 0) return;
    const at = items.indexOf(document.activeElement as HTMLButtonElement);
    const next = at === -1 ? (forward ? 0 : items.length - 1) : (at + (forward ? 1 : -1) + items.length) % items.length;
    items[next]!.focus();
  };

  const startSignOut = async () => {
    try {
      await account.signOut();
    } catch (error) {
      log.error("[UserMenu] Sign out failed:", error);
    }
  };

  const letter = (account.email?.charAt(0) || "U").toUpperCase();
  return (
    <div className="relative">
      <button
        ref={avatar}
        type="button"
        data-testid="user-menu-button"
        aria-label="User menu"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="flex items-center gap-1 rounded-full p-0.5 hover:bg-hover-overlay"
      >
        <span className="flex h-8 w-8 items-center justify-center rounded-full bg-primary text-sm font-semibold text-text-inverse">{letter}</span>
        <ChevronDown size={14} aria-hidden="true" className={joinClassNames("transition-transform", open && "rotate-180")} />
      </button>
      {open && (
        <div
          ref={menu}
          role="menu"
          aria-orientation="vertical"
          onKeyDown={onMenuKey}
          className="absolute right-0 top-full mt-1 w-56 rounded-md border border-border-light bg-popover p-1 shadow-md"
          style={{ zIndex: "var(--z-dropdown)" }}
        >
          <p className="truncate px-3 py-1.5 text-xs text-text-secondary" title={account.email ?? undefined}>
            {account.email}
          </p>
          <MenuEntry onPress={() => account.openAccountPage().catch((error: unknown) => log.error("[UserMenu] Failed to open the account page:", error))} close={close}>
            Account
          </MenuEntry>
          <MenuEntry onPress={onOpenSettings} close={close}>
            Settings
          </MenuEntry>
          <MenuEntry
            disabled={slow}
            close={close}
            onPress={() => {
              void account.requestSignOut().then(
                ({ requiresConfirmation }) => (requiresConfirmation ? setConfirming(true) : startSignOut()),
                (error: unknown) => log.error("[UserMenu] Sign out failed:", error),
              );
            }}
          >
            {slow ? "Signing out..." : "Sign out"}
          </MenuEntry>
        </div>
      )}
      {confirmationLoaded && (
        <Suspense fallback={null}>
          <SignOutConfirmation open={confirming} onOpenChange={setConfirming} onConfirm={() => void startSignOut()} />
        </Suspense>
      )}
    </div>
  );
}
