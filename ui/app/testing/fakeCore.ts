// A stand-in for the core behind `fetch`, for unit tests of the adapters:
// each command name maps to a handler that answers a value or throws a text.
import { vi } from "vitest";

export interface RecordedCall {
  name: string;
  body: unknown;
  headers: Record<string, string>;
}

type Handler = (body: unknown, headers: Record<string, string>) => unknown;

export function installFakeCore(handlers: Record<string, Handler> = {}) {
  const calls: RecordedCall[] = [];
  const fetchMock = vi.fn(async (url: string, init: RequestInit) => {
    const name = decodeURIComponent(String(url).replace(/^.*\/ipc\//, ""));
    const headers = { ...(init.headers as Record<string, string>) };
    const body = headers["Content-Type"] === "application/json" ? JSON.parse(String(init.body)) : init.body;
    calls.push({ name, body, headers });
    const handler = handlers[name] ?? (name === "plugin:log|log" ? () => null : undefined);
    if (!handler) return new Response(`Command ${name} not found`, { status: 400 });
    try {
      const answer = handler(body, headers);
      if (answer instanceof ArrayBuffer) {
        return new Response(answer, { status: 200, headers: { "Content-Type": "application/octet-stream" } });
      }
      return new Response(answer === undefined ? "null" : JSON.stringify(answer), {
        status: 200,
        headers: { "Content-Type": "application/json" },
      });
    } catch (error) {
      return new Response(String(error), { status: 400, headers: { "Content-Type": "text/plain; charset=utf-8" } });
    }
  });
  vi.stubGlobal("fetch", fetchMock);
  return {
    calls,
    /** Calls other than the logger's own bridge lines. */
    commandCalls: () => calls.filter((c) => c.name !== "plugin:log|log"),
    logLines: () => calls.filter((c) => c.name === "plugin:log|log").map((c) => c.body as { level: number; message: string }),
  };
}
