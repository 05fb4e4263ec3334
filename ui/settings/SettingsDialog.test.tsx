import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { AdapterProvider } from "@/app/platform/AdapterProvider";
import type { PlatformAdapters } from "@/app/platform/adapters/types";
import { installFakeCore } from "@/app/testing/fakeCore";
import { publishAuthState } from "@/app/store/authState";
import { authStore, profileOf, uiSession } from "@/cloud/auth/authStore";
import { SettingsDialog } from "./SettingsDialog";

beforeEach(() => {
  localStorage.clear();
  authStore.getState().clear();
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  publishAuthState({ signedIn: false, userId: null });
});

const events = { listen: () => () => undefined, emit: () => undefined } as unknown as PlatformAdapters["events"];

function show(requestedTab: Parameters<typeof SettingsDialog>[0]["requestedTab"] = null) {
  const onClose = vi.fn();
  render(
    <AdapterProvider adapters={{ events, url: { openUrl: vi.fn() } } as unknown as PlatformAdapters}>
      <SettingsDialog open requestedTab={requestedTab} onClose={onClose} />
    </AdapterProvider>,
  );
  return onClose;
}

function signIn(userId: string, email: string) {
  authStore.getState().setSession(uiSession(userId));
  authStore.getState().setProfile(profileOf(userId, email));
}

const activeTab = () => screen.getAllByRole("tab").find((t) => t.getAttribute("aria-selected") === "true")?.textContent;
const tabs = () => screen.getAllByRole("tab").map((t) => t.textContent);

describe("settings dialog", () => {
  it("opens on a requested tab that is present, else on the first, and closes through the caller", async () => {
    installFakeCore({ get_data_location: () => { throw "not now"; } });
    const onClose = show("team");
    expect(activeTab()).toBe("Appearance");
    expect(tabs()).toEqual(["Appearance", "Notes", "Todos", "Images", "Storage", "Account"]);
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    expect(onClose).toHaveBeenCalledTimes(1);
    cleanup();
    show("storage");
    expect(activeTab()).toBe("Storage");
  });

  it("shows Sync only while signed in, leaves it on sign-out, and sends one save for two quick toggles", async () => {
    signIn("u1", "ada@example.com");
    let release!: () => void;
    const saved = new Promise<void>((r) => (release = r));
    const core = installFakeCore({
      get_auto_delete_orphaned_boards: () => false,
      set_auto_delete_orphaned_boards: () => null,
      "invoke_edge_function": () => JSON.stringify({ hasPendingDeletion: false }),
    });
    const inner = globalThis.fetch;
    vi.stubGlobal("fetch", (async (url: RequestInfo | URL, init?: RequestInit) => {
      if (String(url).endsWith("/set_auto_delete_orphaned_boards")) await saved;
      return inner(url, init);
    }) as typeof fetch);
    show("sync");
    await waitFor(() => expect(activeTab()).toBe("Sync"));
    const box = await screen.findByRole("checkbox", { name: /Delete local boards removed from the cloud/ });
    await waitFor(() => expect(box).toHaveProperty("disabled", false));
    fireEvent.click(box);
    fireEvent.click(box);
    expect(box).toHaveProperty("checked", true);
    release();
    await waitFor(() => expect(box).toHaveProperty("disabled", false));
    expect(core.commandCalls().filter((c) => c.name === "set_auto_delete_orphaned_boards").map((c) => c.body)).toEqual([{ enabled: true }]);

    // The sign-out reaches the dialog through the auth state.
    act(() => authStore.getState().clear());
    await waitFor(() => expect(activeTab()).toBe("Appearance"));
    expect(tabs()).not.toContain("Sync");
  });

  it("puts the sync checkbox back when the save fails", async () => {
    signIn("u1", "");
    installFakeCore({
      get_auto_delete_orphaned_boards: () => true,
      set_auto_delete_orphaned_boards: () => {
        throw "Failed to write sync state";
      },
    });
    show("sync");
    const box = await screen.findByRole("checkbox", { name: /Delete local boards removed from the cloud/ });
    await waitFor(() => expect(box).toHaveProperty("checked", true));
    fireEvent.click(box);
    await waitFor(() => expect(box).toHaveProperty("checked", true));
    await waitFor(() => expect(box).toHaveProperty("disabled", false));
  });
});
