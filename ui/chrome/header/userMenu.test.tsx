import { afterEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import type { UserMenuAccount } from "@/app/contributions";
import { UserMenu } from "./UserMenu";

afterEach(() => vi.useRealTimers());

function account(change: Partial<UserMenuAccount> = {}): UserMenuAccount {
  return {
    isAuthenticated: true,
    email: "ada@example.com",
    isLoading: false,
    openSignIn: vi.fn(),
    openAccountPage: vi.fn(async () => undefined),
    requestSignOut: vi.fn(async () => ({ requiresConfirmation: false })),
    signOut: vi.fn(async () => undefined),
    ...change,
  };
}

const focused = () => document.activeElement?.textContent;

describe("the user menu", () => {
  it("signed out offers cloud sync; a load longer than 200 ms reads Checking... until it ends", () => {
    vi.useFakeTimers();
    const signedOut = account({ isAuthenticated: false, isLoading: true });
    const { rerender } = render(<UserMenu account={signedOut} onOpenSettings={() => undefined} />);
    act(() => vi.advanceTimersByTime(199));
    expect(screen.getByRole("button").textContent).toBe("Enable Cloud Sync");
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByRole("button").textContent).toBe("Checking...");
    rerender(<UserMenu account={{ ...signedOut, isLoading: false }} onOpenSettings={() => undefined} />);
    expect(screen.getByRole("button").textContent).toBe("Enable Cloud Sync");
    fireEvent.click(screen.getByRole("button"));
    expect(signedOut.openSignIn).toHaveBeenCalled();
  });

  it("moves focus cyclically over its items and closes with Escape back to the avatar", () => {
    render(<UserMenu account={account({ email: null })} onOpenSettings={() => undefined} />);
    const avatar = screen.getByRole("button", { name: "User menu" });
    expect(avatar.textContent).toBe("U");
    fireEvent.click(avatar);
    expect(avatar.getAttribute("aria-expanded")).toBe("true");
    expect(focused()).toBe("Account");
    const menu = screen.getByRole("menu");
    fireEvent.keyDown(menu, { key: "ArrowUp" });
    expect(focused()).toBe("Sign out");
    fireEvent.keyDown(menu, { key: "Tab" });
    expect(focused()).toBe("Account");
    fireEvent.keyDown(menu, { key: "Tab", shiftKey: true });
    expect(focused()).toBe("Sign out");
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(avatar);
  });

  it("signs out at once without a sync history, and asks first with one", async () => {
    const direct = account();
    const { unmount } = render(<UserMenu account={direct} onOpenSettings={() => undefined} />);
    fireEvent.click(screen.getByRole("button", { name: "User menu" }));
    await act(async () => fireEvent.click(screen.getByRole("menuitem", { name: "Sign out" })));
    expect(direct.signOut).toHaveBeenCalledTimes(1);
    unmount();

    const asked = account({ requestSignOut: vi.fn(async () => ({ requiresConfirmation: true })) });
    render(<UserMenu account={asked} onOpenSettings={() => undefined} />);
    fireEvent.click(screen.getByRole("button", { name: "User menu" }));
    await act(async () => fireEvent.click(screen.getByRole("menuitem", { name: "Sign out" })));
    expect(asked.signOut).not.toHaveBeenCalled();
    expect(await screen.findByRole("alertdialog", { name: "Sign out of cloud sync?" })).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Sign Out Anyway" })));
    expect(asked.signOut).toHaveBeenCalledTimes(1);
  });
});
