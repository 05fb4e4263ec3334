import { afterEach, describe, expect, it, vi } from "vitest";
import { createLogger } from "./logger";
import { safeJson } from "./safeJson";
import { installFakeCore } from "../testing/fakeCore";

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const flush = () => new Promise((r) => setTimeout(r, 0));

describe("logger bridge to the core's log", () => {
  it("cuts long lines to 4096 characters plus '...', turns control characters into spaces and uses levels 4 and 5", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const core = installFakeCore();
    const log = createLogger({ module: "Test" });
    log.warn("x".repeat(5000));
    log.error("first\nsecond\u007f", { n: 1 });
    await flush();
    const [long, broken] = core.logLines();
    expect(long?.level).toBe(4);
    expect(long?.message).toBe(`[Test] ${"x".repeat(5000)}`.slice(0, 4096) + "...");
    expect(broken).toEqual({ level: 5, message: '[Test] first second  {"n":1}' });
  });

  it("sends warnings to the core even when the console level hides them, and never sends debug or info", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const info = vi.spyOn(console, "info").mockImplementation(() => undefined);
    const core = installFakeCore();
    const log = createLogger({ minLevel: "error" });
    log.warn("quiet here");
    log.info("not bridged");
    await flush();
    expect(warn).not.toHaveBeenCalled();
    expect(info).not.toHaveBeenCalled();
    expect(core.logLines()).toEqual([{ level: 4, message: "quiet here" }]);
  });

  it("prefixes console lines with the padded level and the module, without a time stamp when asked", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const debug = vi.spyOn(console, "log").mockImplementation(() => undefined);
    installFakeCore();
    const log = createLogger({ module: "AutoSave", includeTimestamp: false, bridgeToCore: false });
    log.warn("careful", { a: 1 });
    log.debug("detail");
    expect(warn).toHaveBeenCalledWith("[WARN ] [AutoSave]", "careful", { a: 1 });
    expect(debug).toHaveBeenCalledWith("[DEBUG] [AutoSave]", "detail");
  });

  it("never throws when the core cannot be reached", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    vi.stubGlobal("fetch", () => Promise.reject(new TypeError("offline")));
    expect(() => createLogger().error("x")).not.toThrow();
    await flush();
  });
});

describe("safeJson", () => {
  it.each([
    ["an error with an error cause", new Error("outer", { cause: new TypeError("inner") }), '"Error: outer (cause: TypeError: inner)"'],
    ["an error with a text cause", new Error("outer", { cause: "why" }), '"Error: outer (cause: why)"'],
    ["a nested error", { step: "save", error: new RangeError("bad") }, '{"step":"save","error":"RangeError: bad"}'],
    ["a circular value", (() => { const o: Record<string, unknown> = {}; o.self = o; return o; })(), "[object Object]"],
    ["undefined", undefined, "undefined"],
  ])("writes %s", (_label, value, expected) => {
    expect(safeJson(value)).toBe(expected);
  });
});
