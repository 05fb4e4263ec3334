import { afterEach, describe, expect, it, vi } from "vitest";
import { invoke, shellListen } from "./transport";
import { CoreError } from "./errors";
import { installFakeCore } from "../testing/fakeCore";

afterEach(() => vi.unstubAllGlobals());

describe("invoke over the test host", () => {
  it("posts the JSON arguments to the percent-encoded command path and answers the parsed value", async () => {
    const core = installFakeCore({ get_board: (body) => ({ echoed: body }), "plugin:log|log": () => null });
    await expect(invoke("get_board", { boardId: "b1" })).resolves.toEqual({ echoed: { boardId: "b1" } });
    await expect(invoke("plugin:log|log", { level: 4 })).resolves.toBeNull();
    const urls = (globalThis.fetch as unknown as { mock: { calls: [string][] } }).mock.calls.map((c) => c[0]);
    expect(urls).toEqual(["/ipc/get_board", "/ipc/plugin%3Alog%7Clog"]);
    expect(core.calls[0]?.headers["Content-Type"]).toBe("application/json");
  });

  it("sends a byte array as a raw body with the command's headers and answers raw bytes as an ArrayBuffer", async () => {
    const core = installFakeCore({
      save_image: () => ({ id: "i" }),
      load_image: () => new Uint8Array([1, 2, 3]).buffer,
    });
    await invoke("save_image", new Uint8Array([9, 9]), { headers: { "x-image-id": "i" } });
    expect(core.calls[0]?.headers).toMatchObject({ "Content-Type": "application/octet-stream", "x-image-id": "i" });
    expect(core.calls[0]?.body).toBeInstanceOf(Uint8Array);
    const bytes = await invoke<ArrayBuffer>("load_image", { imagePath: "p" });
    expect(new Uint8Array(bytes)).toEqual(new Uint8Array([1, 2, 3]));
  });

  it("rejects with one error shape: the core's text unchanged, its code read from the prefix", async () => {
    installFakeCore({
      save_board: () => { throw "Board name cannot contain null bytes"; },
      get_auth_status: () => { throw "REAUTH_REQUIRED: Your session expired"; },
    });
    const failure = (name: string) => invoke(name, {}).catch((error: unknown) => error);
    const cases: Array<[string, string, string | undefined]> = [
      ["save_board", "Board name cannot contain null bytes", undefined],
      ["no_such_command", "Command no_such_command not found", undefined],
      ["get_auth_status", "REAUTH_REQUIRED: Your session expired", "REAUTH_REQUIRED"],
    ];
    for (const [name, message, code] of cases) {
      const error = await failure(name);
      expect(error).toBeInstanceOf(CoreError);
      expect(error).toMatchObject({ message, code });
    }
  });

  it("rejects with the same shape when the core cannot be reached", async () => {
    const down = new TypeError("Failed to fetch");
    vi.stubGlobal("fetch", vi.fn(async () => { throw down; }));
    const error = await invoke("list_boards").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(CoreError);
    expect(error).toMatchObject({ message: "Failed to fetch", code: undefined, cause: down });
  });
});

describe("the event hub", () => {
  it("hands events dispatched by the core to every listener of that name until it unlistens", async () => {
    const seen: unknown[] = [];
    const other: unknown[] = [];
    const stop = await shellListen("sync-progress", (e) => seen.push(e.payload));
    await shellListen("image-optimized", (e) => other.push(e.payload));
    window.__PLIXTA__?.dispatchEvent("sync-progress", { phase: "pull" });
    stop();
    window.__PLIXTA__?.dispatchEvent("sync-progress", { phase: "done" });
    expect(seen).toEqual([{ phase: "pull" }]);
    expect(other).toEqual([]);
  });

  it("keeps delivering to other listeners when one throws", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const seen: unknown[] = [];
    await shellListen("team-boards-purged", () => { throw new Error("boom"); });
    await shellListen("team-boards-purged", (e) => seen.push(e.payload));
    window.__PLIXTA__?.dispatchEvent("team-boards-purged", { count: 1 });
    expect(seen).toEqual([{ count: 1 }]);
    errors.mockRestore();
  });
});
