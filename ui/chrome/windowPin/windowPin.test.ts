import { describe, expect, it, vi } from "vitest";
import { createWindowPin, STILL_CHECKING_TEXT, TOGGLE_FAILED_TEXT, WINDOW_PIN_STORAGE_KEY } from "./windowPin";

function setup(options: { stored?: string | null; support?: () => Promise<unknown>; setAlwaysOnTop?: (value: boolean) => Promise<unknown> } = {}) {
  const items = new Map<string, string>();
  if (options.stored != null) items.set(WINDOW_PIN_STORAGE_KEY, options.stored);
  const storage = { getItem: (key: string) => items.get(key) ?? null, setItem: (key: string, value: string) => void items.set(key, value) };
  const setAlwaysOnTop = vi.fn(options.setAlwaysOnTop ?? (async () => null));
  const toast = { info: vi.fn(), error: vi.fn() };
  const pin = createWindowPin({ windowPinSupport: options.support ?? (async () => ({ supported: true, reason: null })), setAlwaysOnTop, storage, toast });
  return { pin, setAlwaysOnTop, toast, stored: () => items.get(WINDOW_PIN_STORAGE_KEY) ?? null };
}

describe("the window pin at start-up", () => {
  it.each([
    ["true", true],
    ["TRUE", false],
    ["1", false],
    ["false", false],
    [null, false],
  ])("a stored %j pins the window: %s", async (stored, pinned) => {
    const t = setup({ stored });
    await t.pin.init();
    expect(t.pin.store.getState().applied).toBe(pinned);
    expect(t.setAlwaysOnTop.mock.calls).toEqual(pinned ? [[true]] : []);
  });

  it.each([
    ["a failing check", async () => Promise.reject(new Error("no"))],
    ["a malformed answer", async () => ({ supported: "yes" })],
  ])("%s counts as unsupported for an unknown reason", async (_label, support) => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const t = setup({ stored: "true", support });
    await t.pin.init();
    expect(t.pin.store.getState().support).toEqual({ supported: false, reason: "unknown" });
    expect(t.setAlwaysOnTop).not.toHaveBeenCalled();
    expect(await t.pin.toggleWithFeedback()).toBe("unsupported");
    expect(t.toast.info).toHaveBeenCalledWith("Keeping the window on top is not available here");
  });

  it("a failed restore leaves the window unpinned and the stored choice pinned; the next toggle pins", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    let fail = true;
    const t = setup({ stored: "true", setAlwaysOnTop: async () => (fail ? Promise.reject(new Error("x")) : null) });
    await t.pin.init();
    expect(t.pin.store.getState()).toMatchObject({ applied: false, persisted: true });
    fail = false;
    expect(await t.pin.toggle()).toBe("pinned");
    expect(t.stored()).toBe("true");
  });

  it("runs the check once however often it is asked", async () => {
    const support = vi.fn(async () => ({ supported: true, reason: null }));
    const t = setup({ support });
    await Promise.all([t.pin.init(), t.pin.init()]);
    await t.pin.init();
    expect(support).toHaveBeenCalledTimes(1);
  });
});

describe("toggling the window pin", () => {
  it("before the check answered says so and changes nothing", async () => {
    const t = setup({ support: () => new Promise(() => undefined) });
    void t.pin.init();
    expect(await t.pin.toggleWithFeedback()).toBe("checking");
    expect(t.toast.info).toHaveBeenCalledWith(STILL_CHECKING_TEXT);
    expect(t.setAlwaysOnTop).not.toHaveBeenCalled();
  });

  it("stores the choice only on success; a second press while pending does nothing", async () => {
    let release = () => {};
    const t = setup({ setAlwaysOnTop: () => new Promise((resolve) => (release = () => resolve(null))) });
    await t.pin.init();
    const first = t.pin.toggleWithFeedback();
    expect(await t.pin.toggleWithFeedback()).toBe("busy");
    release();
    expect(await first).toBe("pinned");
    expect(t.stored()).toBe("true");
    expect(t.toast.info).not.toHaveBeenCalled();
  });

  it("a failing window change shows the error toast and keeps state and stored choice", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const t = setup({ stored: "false", setAlwaysOnTop: async () => Promise.reject(new Error("denied")) });
    await t.pin.init();
    expect(await t.pin.toggleWithFeedback()).toBe("failed");
    expect(t.toast.error).toHaveBeenCalledWith(TOGGLE_FAILED_TEXT);
    expect(t.pin.store.getState()).toMatchObject({ applied: false, busy: false, persisted: false });
    expect(t.stored()).toBe("false");
  });

  it("on Wayland explains the window manager's keep-above", async () => {
    const t = setup({ support: async () => ({ supported: false, reason: "wayland" }) });
    await t.pin.init();
    expect(await t.pin.toggleWithFeedback()).toBe("unsupported");
    expect(t.toast.info).toHaveBeenCalledWith("Not available on Wayland; use your window manager's keep-above");
  });
});
