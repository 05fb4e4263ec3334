// The user interface's logger. Every call at or above `minLevel` goes to the
// browser console; with `bridgeToCore` (the default) warnings and errors also
// reach the core's log file through "plugin:log|log", whatever `minLevel` is.
// Logging never throws.
import { shellClient } from "./core/shell";
import { safeJson } from "./safeJson";

export type LogLevel = "debug" | "info" | "warn" | "error";

export interface Logger {
  debug(message: string, data?: unknown): void;
  info(message: string, data?: unknown): void;
  warn(message: string, data?: unknown): void;
  error(message: string, data?: unknown): void;
}

export interface LoggerOptions {
  module?: string;
  minLevel?: LogLevel;
  includeTimestamp?: boolean;
  bridgeToCore?: boolean;
}

const LEVEL_ORDER: Record<LogLevel, number> = { debug: 0, info: 1, warn: 2, error: 3 };
const CORE_LEVEL = { warn: 4, error: 5 } as const;
const MAX_CORE_LINE = 4096;
const globalLevel: LogLevel = "debug";

function pad(value: number, width: number): string {
  return String(value).padStart(width, "0");
}

function timestamp(now: Date): string {
  return `${pad(now.getHours(), 2)}:${pad(now.getMinutes(), 2)}:${pad(now.getSeconds(), 2)}.${pad(now.getMilliseconds(), 3)}`;
}

// Control characters (0-31 and 127) become spaces; long lines are cut.
export function coreLogLine(module: string | undefined, message: string, data?: unknown, hasData = data !== undefined): string {
  let line = module ? `[${module}] ${message}` : message;
  if (hasData) line += ` ${safeJson(data)}`;
  line = line.replace(/[\u0000-\u001f\u007f]/g, " ");
  if (line.length > MAX_CORE_LINE) line = `${line.slice(0, MAX_CORE_LINE)}...`;
  return line;
}

function sendToCore(level: "warn" | "error", line: string): void {
  if (typeof window === "undefined") return;
  try {
    shellClient.log(CORE_LEVEL[level], line).catch(() => undefined);
  } catch {
    // a failure to send is ignored
  }
}

export function createLogger(options: LoggerOptions = {}): Logger {
  const { module, minLevel = globalLevel, includeTimestamp = true, bridgeToCore = true } = options;

  const write = (level: LogLevel, args: unknown[]): void => {
    const message = args[0] as string;
    const hasData = args.length > 1 && args[1] !== undefined;
    const data = args[1];
    try {
      if (LEVEL_ORDER[level] >= LEVEL_ORDER[minLevel]) {
        const parts: string[] = [];
        if (includeTimestamp) parts.push(timestamp(new Date()));
        parts.push(`[${level.toUpperCase().padEnd(5, " ")}]`);
        if (module) parts.push(`[${module}]`);
        const out = [parts.join(" "), message, ...(hasData ? [data] : [])];
        const sink = level === "debug" ? console.log : level === "info" ? console.info : level === "warn" ? console.warn : console.error;
        sink(...out);
      }
      if (bridgeToCore && (level === "warn" || level === "error")) {
        sendToCore(level, coreLogLine(module, message, data, hasData));
      }
    } catch {
      // logging never throws
    }
  };

  return {
    debug: (...args: [string, unknown?]) => write("debug", args),
    info: (...args: [string, unknown?]) => write("info", args),
    warn: (...args: [string, unknown?]) => write("warn", args),
    error: (...args: [string, unknown?]) => write("error", args),
  };
}
