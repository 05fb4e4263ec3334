// The command channel between the page and the core.
//
// Callers may assume:
// - `invoke(name, args, options)` sends exactly one request and settles once;
//   there is no timeout, retry, queue or de-duplication here.
// - It resolves with the parsed JSON answer (null for "no result") or, for the
//   raw answers (load_image, load_cloud_image, read_external_image), an
//   ArrayBuffer. It rejects with a `CoreError`: the core's error text
//   unchanged as its message, or, when the core cannot be reached, the
//   browser's reason with the failure as its cause.
// - Only the typed clients of ui/app/platform/core/ import this module.
// - A byte array (Uint8Array or ArrayBuffer) as `args` travels as a raw body
//   with `options.headers`; anything else travels as the JSON argument object.
// - `shellListen(name, handler)` resolves with an unlisten function once the
//   registration is live; the handler gets { event, payload }.
// The same code serves the desktop window (page at plixta://, commands at
// ipc://localhost) and the loopback test host (commands at /ipc, events as
// server-sent events from /events).

import { CoreError } from "./errors";
import { createLogger, type Logger } from "./logger";

export type InvokeArgs = Record<string, unknown> | Uint8Array | ArrayBuffer;

export interface InvokeOptions {
  headers?: Record<string, string>;
  /** The request outlives the page (sent while the page goes away). */
  keepalive?: boolean;
}

export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

export type ShellEventHandler<T = unknown> = (event: ShellEvent<T>) => void;
export type UnlistenFn = () => void;

interface EventHub {
  dispatchEvent(name: string, payload: unknown): void;
}

declare global {
  interface Window {
    __PLIXTA__?: EventHub;
  }
}

function isDesktopTransport(): boolean {
  return typeof location !== "undefined" && location.protocol === "plixta:";
}

function commandBase(): string {
  return isDesktopTransport() ? "ipc://localhost" : "/ipc";
}

function isBytes(value: unknown): value is Uint8Array | ArrayBuffer {
  return value instanceof Uint8Array || value instanceof ArrayBuffer;
}

export async function invoke<T = unknown>(
  name: string,
  args: InvokeArgs = {},
  options: InvokeOptions = {},
): Promise<T> {
  const url = `${commandBase()}/${encodeURIComponent(name)}`;
  const init: RequestInit = { method: "POST" };
  if (options.keepalive) init.keepalive = true;
  if (isBytes(args)) {
    init.headers = { ...options.headers, "Content-Type": "application/octet-stream" };
    init.body = args instanceof Uint8Array ? (args as Uint8Array<ArrayBuffer>) : args;
  } else {
    init.headers = { ...options.headers, "Content-Type": "application/json" };
    init.body = JSON.stringify(args);
  }
  let response: Response;
  try {
    response = await fetch(url, init);
  } catch (cause) {
    throw new CoreError(cause instanceof Error ? cause.message : String(cause), { cause });
  }
  if (!response.ok) {
    // The core's error text travels to the caller unchanged.
    throw new CoreError(await response.text());
  }
  const type = response.headers.get("Content-Type") ?? "";
  if (type.startsWith("application/octet-stream")) {
    return (await response.arrayBuffer()) as T;
  }
  const text = await response.text();
  return (text === "" ? null : JSON.parse(text)) as T;
}

// ---- events -----------------------------------------------------------------

const handlers = new Map<string, Set<ShellEventHandler>>();

// Made on first use: the logger sends its core lines through this module, so
// it cannot be made while this module is still loading.
let eventLog: Logger | undefined;
const log = (): Logger => (eventLog ??= createLogger());

function deliver(name: string, payload: unknown): void {
  const set = handlers.get(name);
  if (!set) return;
  for (const handler of [...set]) {
    try {
      handler({ event: name, payload });
    } catch (error) {
      log().error(`Listener for event '${name}' failed:`, error);
    }
  }
}

let eventStream: EventSource | null = null;
let streamReady: Promise<void> | null = null;

// On the test host the core's events arrive as server-sent events; each message
// is {"event": name, "payload": value} and is handed to the same hub the
// desktop window calls directly.
function ensureEventStream(): Promise<void> {
  if (isDesktopTransport() || typeof EventSource === "undefined") return Promise.resolve();
  if (streamReady) return streamReady;
  streamReady = new Promise<void>((resolve) => {
    eventStream = new EventSource("/events");
    eventStream.onopen = () => resolve();
    // The browser reconnects by itself; registrations stay valid meanwhile.
    eventStream.onerror = () => resolve();
    eventStream.onmessage = (message: MessageEvent<string>) => {
      try {
        const parsed = JSON.parse(message.data) as { event?: unknown; payload?: unknown };
        if (typeof parsed.event === "string") window.__PLIXTA__?.dispatchEvent(parsed.event, parsed.payload ?? null);
      } catch (error) {
        log().warn("Dropped a malformed event message:", error);
      }
    };
  });
  return streamReady;
}

/** Installs the page's event hub; safe to call more than once. */
export function installEventHub(): void {
  if (typeof window === "undefined") return;
  if (window.__PLIXTA__?.dispatchEvent === deliver) return;
  window.__PLIXTA__ = { dispatchEvent: deliver };
}

export async function shellListen<T = unknown>(
  name: string,
  handler: ShellEventHandler<T>,
): Promise<UnlistenFn> {
  installEventHub();
  const set = handlers.get(name) ?? new Set<ShellEventHandler>();
  handlers.set(name, set);
  const entry = handler as ShellEventHandler;
  set.add(entry);
  await ensureEventStream();
  return () => {
    set.delete(entry);
    if (set.size === 0) handlers.delete(name);
  };
}

installEventHub();
