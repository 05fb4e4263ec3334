import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { AdapterProvider } from "@/app/platform/AdapterProvider";
import type { PlatformAdapters } from "@/app/platform/adapters/types";
import type { DataLocationInfo } from "@/app/platform/core/dataLocation";
import { installFakeCore } from "@/app/testing/fakeCore";
import { StorageTab } from "./StorageTab";
import { formatBytes } from "./useDataLocation";

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const HOME: DataLocationInfo = { path: "/home/ada/.local/share/com.plixta.desktop", size: 1536, boardCount: 3, isDefault: true, isWritable: true, isUnavailable: false, configuredPath: null };

function mount(handlers: Parameters<typeof installFakeCore>[0]) {
  const listeners = new Map<string, (payload: unknown) => void>();
  const events = {
    listen: (name: string, handler: (payload: unknown) => void) => {
      listeners.set(name, handler);
      return () => listeners.delete(name);
    },
    emit: () => undefined,
  };
  const core = installFakeCore({ "plugin:dialog|open": () => "/mnt/drive/plixta", ...handlers });
  render(
    <AdapterProvider adapters={{ events } as unknown as PlatformAdapters}>
      <StorageTab />
    </AdapterProvider>,
  );
  const progress = (payload: Record<string, unknown>) => act(() => listeners.get("data-move-progress")!(payload));
  return { core, progress };
}

const changeButton = () => screen.getByRole("button", { name: "Change data location" });

describe("Storage tab", () => {
  it.each([
    [0, "0 bytes"],
    [1023, "1023 bytes"],
    [1536, "1.5 KB"],
    [1_048_576, "1.0 MB"],
    [1_073_741_824, "1.0 GB"],
  ])("formats %d bytes as %s", (n, text) => {
    expect(formatBytes(n)).toBe(text);
  });

  it("shows the location, and a refused folder as the error without a confirmation", async () => {
    const { core } = mount({ get_data_location: () => HOME, validate_data_location: () => ({ valid: false }) });
    await screen.findByText(HOME.path);
    expect(screen.getByTestId("storage-summary").textContent).toBe("1.5 KB|3 boards");
    expect(screen.getByTestId("storage-badge").textContent).toBe("Default");
    fireEvent.click(changeButton());
    expect(await screen.findByText("Invalid location")).toBeTruthy();
    expect(screen.queryByTestId("move-confirmation")).toBeNull();
    expect(core.commandCalls().find((c) => c.name === "plugin:dialog|open")?.body).toEqual({ options: { directory: true, title: "Select Data Folder" } });
    expect(core.commandCalls().find((c) => c.name === "validate_data_location")?.body).toEqual({ path: "/mnt/drive/plixta" });
  });

  it("moves with progress, and after a failed verification shows the error and enables Change again", async () => {
    const failure = "Verification failed. Data was not moved.";
    let sent: unknown;
    const { progress } = mount({
      get_data_location: () => HOME,
      validate_data_location: () => ({ valid: true, availableSpace: 2_147_483_648, requiredSpace: 600 }),
      change_data_location: (body) => {
        sent = body;
        throw failure;
      },
    });
    await screen.findByText(HOME.path);
    fireEvent.click(changeButton());
    const confirm = await screen.findByTestId("move-confirmation");
    within(confirm).getByText("New location: /mnt/drive/plixta");
    within(confirm).getByText("Available space: 2.0 GB");
    // Nothing is sent before the answer; the move then runs with its events.
    let release!: () => void;
    vi.stubGlobal("fetch", wrapFetch(globalThis.fetch, "change_data_location", new Promise<void>((r) => (release = r))));
    fireEvent.click(within(confirm).getByRole("button", { name: "Move Data" }));
    await waitFor(() => expect(changeButton()).toHaveProperty("disabled", true));
    progress({ phase: "copying", progress: 140, currentFile: "board-1.json", totalBytes: 2048, transferredBytes: 1024, error: null });
    const panel = screen.getByTestId("storage-progress");
    expect(within(panel).getByText("Copying files...")).toBeTruthy();
    expect(within(panel).getByText("100%")).toBeTruthy();
    expect(within(panel).getByRole("progressbar").getAttribute("aria-valuenow")).toBe("100");
    expect(within(panel).getByText("board-1.json")).toBeTruthy();
    expect(within(panel).getByText("1.0 KB / 2.0 KB")).toBeTruthy();
    progress({ phase: "verifying", progress: 95, currentFile: null, totalBytes: 2048, transferredBytes: 2048, error: null });
    expect(within(panel).getByText("Verifying...")).toBeTruthy();
    progress({ phase: "error", progress: 0, currentFile: null, totalBytes: 2048, transferredBytes: 0, error: failure });
    release();
    await waitFor(() => expect(screen.getByTestId("storage-error").textContent).toBe(failure));
    expect(sent).toEqual({ newPath: "/mnt/drive/plixta", moveData: true });
    expect(changeButton()).toHaveProperty("disabled", false);
    expect(screen.queryByTestId("old-copy-offer")).toBeNull();
  });

  it("changes without the data, and offers no old copy to delete", async () => {
    let location = HOME;
    let sent: unknown;
    const { progress } = mount({
      get_data_location: () => location,
      validate_data_location: () => ({ valid: true, requiredSpace: 600 }),
      change_data_location: (body) => {
        sent = body;
        location = { ...HOME, path: "/mnt/drive/plixta", isDefault: false, size: 0, boardCount: 0 };
        return null;
      },
    });
    await screen.findByText(HOME.path);
    fireEvent.click(changeButton());
    const confirm = await screen.findByTestId("move-confirmation");
    expect(within(confirm).queryByText(/Available space/)).toBeNull();
    fireEvent.click(within(confirm).getByRole("button", { name: "Don't Move Data" }));
    await screen.findByText("/mnt/drive/plixta");
    expect(sent).toEqual({ newPath: "/mnt/drive/plixta", moveData: false });
    progress({ phase: "complete", progress: 100, currentFile: null, totalBytes: 0, transferredBytes: 0, error: null });
    expect((await screen.findByTestId("storage-badge")).textContent).toBe("Custom");
    expect(screen.queryByTestId("old-copy-offer")).toBeNull();
  });

  it("warns about an unavailable custom folder and resets to the default", async () => {
    let location: DataLocationInfo = { ...HOME, isUnavailable: true, configuredPath: "/media/usb/plixta" };
    const { core } = mount({
      get_data_location: () => location,
      reset_data_location: () => {
        location = HOME;
        return null;
      },
    });
    const warning = await screen.findByTestId("storage-unavailable");
    within(warning).getByText("The custom data folder at /media/usb/plixta is not accessible. This may happen if an external drive is disconnected.");
    expect(screen.getByTestId("storage-badge").textContent).toBe("Default");
    fireEvent.click(within(warning).getByRole("button", { name: "Reset to Default" }));
    await waitFor(() => expect(screen.queryByTestId("storage-unavailable")).toBeNull());
    expect(core.commandCalls().filter((c) => c.name === "reset_data_location")).toHaveLength(1);
  });

  it("shows a failed fetch with its text", async () => {
    mount({ get_data_location: () => {
      throw "Failed to resolve data dir";
    } });
    expect(await screen.findByText("Failed to load storage information")).toBeTruthy();
    expect(screen.getByText("Failed to resolve data dir")).toBeTruthy();
  });
});

/** Holds the answer of one command until `gate` settles. */
function wrapFetch(inner: typeof fetch, name: string, gate: Promise<void>): typeof fetch {
  return (async (url: RequestInfo | URL, init?: RequestInit) => {
    if (String(url).endsWith(`/ipc/${name}`)) await gate;
    return inner(url, init);
  }) as typeof fetch;
}
