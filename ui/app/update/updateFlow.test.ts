import { describe, expect, it, vi } from "vitest";
import type { DownloadEvent, UpdateHandle } from "@/app/platform/core/updater";
import { CoreError } from "@/app/platform/errors";
import { classifyCheckFailure, createUpdateFlow, installFailureText, type UpdaterPlatform } from "./updateFlow";
import { manualCheckToast } from "./CheckForUpdatesButton";

const quiet = { debug: () => undefined, info: () => undefined, warn: () => undefined, error: () => undefined };
const handle = (version = "0.9.0"): UpdateHandle => ({ rid: 1, version, currentVersion: "0.8.11", body: "Notes", date: "2026-12-01" });

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function fakeWindow() {
  const listeners = new Set<() => void>();
  return {
    addEventListener: (_: string, l: () => void) => listeners.add(l),
    removeEventListener: (_: string, l: () => void) => listeners.delete(l),
    goOnline: () => [...listeners].forEach((l) => l()),
    count: () => listeners.size,
  };
}

function flowWith(platform: Partial<UpdaterPlatform>, win = fakeWindow()) {
  const full: UpdaterPlatform = {
    check: async () => null,
    downloadAndInstall: async () => undefined,
    restart: async () => undefined,
    ...platform,
  };
  return { flow: createUpdateFlow({ platform: full, logger: quiet, window: win as unknown as Window }), win };
}

describe("classifying a failed check", () => {
  it.each([
    ["Updater: plugin not found (this build carries no update key)", "missing-service"],
    ["plugin not found", "error"],
    ["error sending request for url (https://plixta.app/releases/latest.json): Could not resolve host", "network"],
    ["Error decoding response body: expected value at line 1 column 1", "network"],
    ["the check failed: error sending request", "error"],
    ["The update manifest could not be read: missing field `version`", "error"],
    ["", "error"],
  ])("%s → %s", (text, kind) => {
    expect(classifyCheckFailure(new CoreError(text))).toBe(kind);
  });

  it("reads bare texts and objects with an error field", () => {
    expect(classifyCheckFailure("error sending request x")).toBe("network");
    expect(classifyCheckFailure({ error: "error decoding response body" })).toBe("network");
    expect(classifyCheckFailure(42)).toBe("error");
  });
});

describe("the text of a failed install", () => {
  it.each([
    ["Download broke: the update signature does not match the package", "Update verification failed. The update signature could not be verified."],
    ["Failed to replace the executable: Permission denied", "Permission denied. Try running the app as administrator."],
    ["Failed to download the update: Connection reset", "Download failed. Please check your internet connection and try again."],
    ["Failed to write the update beside the executable: No space left on device", "Not enough disk space. Please free up space and try again."],
    ["Update no longer available", "Update no longer available"],
  ])("%s", (message, text) => {
    expect(installFailureText(new CoreError(message))).toBe(text);
  });

  it("a bare text shows the general text", () => {
    expect(installFailureText("signature broken")).toBe("Failed to install update");
  });
});

describe("checking", () => {
  it("an update found shows the update; an up-to-date answer clears it", async () => {
    const answers: Array<UpdateHandle | null> = [handle(), null];
    const { flow } = flowWith({ check: async () => answers.shift() ?? null });
    await expect(flow.checkForUpdates()).resolves.toBe("update-available");
    expect(flow.store.getState()).toMatchObject({ available: true, checking: false, updateInfo: { version: "0.9.0", currentVersion: "0.8.11", body: "Notes" } });
    await expect(flow.checkForUpdates()).resolves.toBe("up-to-date");
    expect(flow.store.getState()).toMatchObject({ available: false, updateInfo: null });
  });

  it("a build without the updater counts as up to date, without a card", async () => {
    const { flow } = flowWith({ check: () => Promise.reject(new CoreError("updater: plugin not found (this build carries no update key)")) });
    await expect(flow.checkForUpdates({ source: "manual" })).resolves.toBe("up-to-date");
    expect(flow.store.getState()).toMatchObject({ error: null, offline: false, checking: false });
  });

  it("a manual failure shows its text; an automatic one stays silent", async () => {
    const { flow } = flowWith({ check: () => Promise.reject(new CoreError("The update manifest could not be read: invalid version `latest`")) });
    await expect(flow.checkForUpdates({ source: "auto" })).resolves.toBe("error");
    expect(flow.store.getState()).toMatchObject({ error: null, offline: false, checking: false });
    await expect(flow.checkForUpdates({ source: "manual" })).resolves.toBe("error");
    expect(flow.store.getState().error).toBe("The update manifest could not be read: invalid version `latest`");
    const empty = flowWith({ check: () => Promise.reject(new CoreError("")) }).flow;
    await empty.checkForUpdates();
    expect(empty.store.getState().error).toBe("Failed to check for updates");
  });

  it("offline: the card for a manual check, one silent re-check when the network returns", async () => {
    const answers: Array<() => Promise<UpdateHandle | null>> = [
      () => Promise.reject(new CoreError("error sending request for url (x): timed out")),
      () => Promise.reject(new CoreError("error sending request for url (x): timed out")),
      async () => handle(),
    ];
    const check = vi.fn(() => answers.shift()!());
    const { flow, win } = flowWith({ check });
    await expect(flow.checkForUpdates({ source: "manual" })).resolves.toBe("offline");
    expect(flow.store.getState()).toMatchObject({ offline: true, error: null });
    await flow.checkForUpdates({ source: "manual" });
    expect(win.count()).toBe(1);
    win.goOnline();
    await vi.waitFor(() => expect(flow.store.getState().available).toBe(true));
    expect(flow.store.getState().offline).toBe(false);
    expect(win.count()).toBe(0);
    win.goOnline();
    expect(check).toHaveBeenCalledTimes(3);
  });

  it("only the last started check reaches the state, whatever order they end in", async () => {
    const first = deferred<UpdateHandle | null>();
    const second = deferred<UpdateHandle | null>();
    const queue = [first, second];
    const { flow } = flowWith({ check: () => queue.shift()!.promise });
    const auto = flow.checkForUpdates({ source: "auto" });
    const manual = flow.checkForUpdates({ source: "manual" });
    second.resolve(null);
    await expect(manual).resolves.toBe("up-to-date");
    first.resolve(handle());
    await expect(auto).resolves.toBe("update-available");
    expect(flow.store.getState()).toMatchObject({ available: false, updateInfo: null, checking: false });
  });

  it("the first read starts one automatic check, later reads none", async () => {
    const check = vi.fn(async () => null);
    const { flow } = flowWith({ check });
    flow.noteRead();
    flow.noteRead();
    await vi.waitFor(() => expect(flow.store.getState().checking).toBe(false));
    expect(check).toHaveBeenCalledTimes(1);
  });
});

describe("installing", () => {
  it("reports progress, installs and restarts", async () => {
    const seen: number[] = [];
    const restart = vi.fn(async () => undefined);
    const { flow } = flowWith({
      check: async () => handle(),
      downloadAndInstall: async (_update, onEvent: (e: DownloadEvent) => void) => {
        onEvent({ event: "Started", data: { contentLength: 200 } });
        onEvent({ event: "Progress", data: { chunkLength: 50 } });
        seen.push(flow.store.getState().downloadProgress);
        onEvent({ event: "Progress", data: { chunkLength: 150 } });
        seen.push(flow.store.getState().downloadProgress);
        onEvent({ event: "Finished" });
        expect(flow.store.getState()).toMatchObject({ downloading: false, installing: true });
      },
      restart,
    });
    await flow.checkForUpdates();
    await flow.installUpdate();
    expect(seen).toEqual([25, 100]);
    expect(restart).toHaveBeenCalledTimes(1);
  });

  it("without a content length the bar stays at 0", async () => {
    const { flow } = flowWith({
      check: async () => handle(),
      downloadAndInstall: async (_u, onEvent) => {
        onEvent({ event: "Started", data: {} });
        onEvent({ event: "Progress", data: { chunkLength: 10 } });
        expect(flow.store.getState().downloadProgress).toBe(0);
      },
    });
    await flow.checkForUpdates();
    await flow.installUpdate();
  });

  it("a refused package returns to the update card under the error, without a restart", async () => {
    const restart = vi.fn(async () => undefined);
    const { flow } = flowWith({
      check: async () => handle(),
      downloadAndInstall: () => Promise.reject(new CoreError("The update signature does not match the package")),
      restart,
    });
    await flow.checkForUpdates();
    await flow.installUpdate();
    expect(flow.store.getState()).toMatchObject({
      available: true,
      downloading: false,
      installing: false,
      error: "Update verification failed. The update signature could not be verified.",
    });
    expect(flow.store.getState().updateInfo).not.toBeNull();
    expect(restart).not.toHaveBeenCalled();
  });

  it("an update withdrawn before the install says so; without an update nothing starts", async () => {
    const answers: Array<UpdateHandle | null> = [handle(), null];
    const download = vi.fn(async () => undefined);
    const { flow } = flowWith({ check: async () => answers.shift() ?? null, downloadAndInstall: download });
    await flow.installUpdate();
    expect(flow.store.getState().downloading).toBe(false);
    await flow.checkForUpdates();
    await flow.installUpdate();
    expect(flow.store.getState().error).toBe("Update no longer available");
    expect(download).not.toHaveBeenCalled();
  });

  it("dismissing hides the cards and leaves a running download alone", async () => {
    const { flow } = flowWith({ check: async () => handle() });
    await flow.checkForUpdates();
    flow.store.setState({ error: "x", offline: true, downloading: true, downloadProgress: 40 });
    flow.dismissUpdate();
    expect(flow.store.getState()).toMatchObject({ available: false, updateInfo: null, error: null, offline: false, downloading: true, downloadProgress: 40 });
  });
});

describe("the sidebar's toast after a manual check", () => {
  it.each([
    ["up-to-date", null, { kind: "info", title: "You're up to date!", message: "Running the latest version of Plixta." }],
    ["error", "boom", { kind: "error", title: "Update Check Failed", message: "An error occurred: boom" }],
    ["error", null, { kind: "error", title: "Update Check Failed", message: "An error occurred while checking for updates. Please try again later." }],
    ["update-available", null, null],
    ["offline", null, null],
  ])("%s", (result, error, toast) => {
    expect(manualCheckToast(result, error)).toEqual(toast);
  });
});
