// The desktop adapters of the command interface: file, dialog, clipboard,
// drag-and-drop, events, URL opener and analytics.
import { shellClient } from "../core/shell";
import { subscribeAsync } from "../subscribeAsync";
import { createLogger } from "../logger";
import type {
  AnalyticsAdapter,
  ClipboardAdapter,
  ClipboardImage,
  DialogAdapter,
  DragDropAdapter,
  DragDropEvent,
  EventsAdapter,
  FileAdapter,
  UrlAdapter,
} from "./types";

const log = createLogger();

function toBytes(answer: unknown): Uint8Array {
  if (answer instanceof ArrayBuffer) return new Uint8Array(answer);
  if (answer instanceof Uint8Array) return answer;
  if (Array.isArray(answer)) return Uint8Array.from(answer as number[]);
  return new Uint8Array();
}

export function createDesktopFileAdapter(): FileAdapter {
  return {
    async readFile(path) {
      let target: string;
      if (path instanceof URL) {
        if (path.protocol !== "file:") throw new TypeError("Must be a file URL.");
        target = decodeURIComponent(path.pathname);
      } else {
        target = path;
      }
      return toBytes(await shellClient.readFile(target));
    },
  };
}

export function createDesktopDialogAdapter(): DialogAdapter {
  return {
    async openFiles(options) {
      const answer = await shellClient.openFileDialog(options);
      if (answer === null || answer === undefined) return null;
      const list = Array.isArray(answer) ? answer : [answer];
      return list.filter((p): p is string => typeof p === "string");
    },
  };
}

const QUIET_CLIPBOARD_ERRORS = ["no image", "clipboard is empty", "not available", "format not available"];

function reportClipboardError(error: unknown): void {
  const message = (error instanceof Error ? error.message : "").toLowerCase();
  if (QUIET_CLIPBOARD_ERRORS.some((quiet) => message.includes(quiet))) return;
  log.error("Unexpected clipboard read error:", error);
}

export function createDesktopClipboardAdapter(): ClipboardAdapter {
  return {
    async readImage(): Promise<ClipboardImage | null> {
      try {
        const rid = await shellClient.readClipboardImage();
        if (rid === null || rid === undefined) return null;
        const size = await shellClient.imageSize(rid);
        const rgba = await shellClient.imageRgba(rid);
        return { rgbaData: toBytes(rgba), width: size.width, height: size.height };
      } catch (error) {
        reportClipboardError(error);
        return null;
      }
    },
    async readText(): Promise<string | null> {
      try {
        const text = await shellClient.readClipboardText();
        if (typeof text !== "string" || text.trim() === "") return null;
        return text;
      } catch (error) {
        reportClipboardError(error);
        return null;
      }
    },
    async writeText(text) {
      await shellClient.writeClipboardText(text);
    },
  };
}

/** The shell's drag-and-drop event of the web view. */
export const DRAG_DROP_EVENT = "drag-drop";

function pickPosition(value: unknown): { x: number; y: number } | undefined {
  if (typeof value !== "object" || value === null) return undefined;
  const { x, y } = value as { x?: unknown; y?: unknown };
  return typeof x === "number" && typeof y === "number" ? { x, y } : undefined;
}

export function convertDragDropPayload(payload: unknown): DragDropEvent | null {
  if (typeof payload !== "object" || payload === null) return null;
  const raw = payload as { type?: unknown; paths?: unknown; position?: unknown };
  if (typeof raw.type !== "string") return null;
  const position = pickPosition(raw.position);
  const paths = Array.isArray(raw.paths) ? raw.paths.filter((p): p is string => typeof p === "string") : [];
  switch (raw.type) {
    case "enter":
    case "drop":
      return position ? { type: raw.type, paths, position } : { type: raw.type, paths };
    case "over":
      return position ? { type: "over", position } : { type: "over" };
    case "leave":
      return { type: "leave" };
    default:
      log.warn("Unknown drag-drop event type:", raw.type);
      return null;
  }
}

export function createDesktopDragDropAdapter(): DragDropAdapter {
  return {
    subscribe(handler) {
      return subscribeAsync(
        () =>
          shellClient.listen(DRAG_DROP_EVENT, (event) => {
            const converted = convertDragDropPayload(event.payload);
            if (converted) handler(converted);
          }),
        (error) => log.error("Failed to set up drag-drop listener:", error),
      );
    },
  };
}

export function createDesktopEventsAdapter(): EventsAdapter {
  return {
    listen<T>(event: string, handler: (payload: T) => void) {
      return subscribeAsync(
        () => shellClient.listen<T>(event, (e) => handler(e.payload)),
        (error) => log.error(`Failed to set up listener for event '${event}':`, error),
      );
    },
    emit(event, payload) {
      shellClient.emit(event, payload).catch((error: unknown) => log.error(`Failed to emit event '${event}':`, error));
    },
  };
}

const ALLOWED_URL_PROTOCOLS = ["http:", "https:", "mailto:"];
const urlLog = createLogger({ module: "DesktopUrlAdapter" });

export function createDesktopUrlAdapter(): UrlAdapter {
  return {
    async openUrl(url) {
      if (typeof url !== "string" || url === "") throw new Error("Invalid URL: URL must be a non-empty string");
      let protocol: string | null = null;
      try {
        protocol = new URL(url).protocol;
      } catch {
        protocol = null;
      }
      if (protocol === null || !ALLOWED_URL_PROTOCOLS.includes(protocol)) {
        throw new Error(`Invalid URL protocol: Only ${ALLOWED_URL_PROTOCOLS.join(", ")} are allowed`);
      }
      try {
        await shellClient.openUrl(url);
      } catch (cause) {
        urlLog.error("Failed to open URL", cause);
        const message = cause instanceof Error && cause.message !== "" ? cause.message : "Unknown error";
        throw new Error(`Failed to open URL: ${message}`, { cause });
      }
    },
  };
}

export function createAnalyticsAdapter(): AnalyticsAdapter {
  return { track: () => undefined };
}
