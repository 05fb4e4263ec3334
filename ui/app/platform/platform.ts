// Platform flags. This build is the desktop build: the page talks to the core
// through the desktop window or the loopback test host, both of which carry
// the shell's script bridge (the event hub).
import { useMemo } from "react";

export type ShellPlatform = "desktop" | "web";
export type OsName = "windows" | "macos" | "linux" | "unknown";

export interface PlatformFlags {
  platform: ShellPlatform;
  isDesktop: boolean;
  isWeb: boolean;
  isDesktopShell: boolean;
  os: OsName;
  supportsCloudSync: boolean;
  supportsLocalFileSystem: boolean;
}

export function detectShellPlatform(): ShellPlatform {
  return typeof window !== "undefined" && window.__PLIXTA__ !== undefined ? "desktop" : "web";
}

const browserUserAgent = (): string | undefined =>
  typeof navigator !== "undefined" && typeof navigator.userAgent === "string" ? navigator.userAgent : undefined;

/** The desktop system named by a user agent, by default the browser's; "unknown" without one. */
export function detectOs(userAgent: string | undefined = browserUserAgent()): OsName {
  if (userAgent === undefined) return "unknown";
  const ua = userAgent.toLowerCase();
  if (ua.includes("win")) return "windows";
  if (ua.includes("mac")) return "macos";
  if (ua.includes("linux")) return "linux";
  return "unknown";
}

const OS_DISPLAY_NAMES: Record<Exclude<OsName, "unknown">, string> = { windows: "Windows", macos: "macOS", linux: "Linux" };

/**
 * The system a user agent names, as a report shows it. Phones and tablets come
 * first because their user agents carry the desktop words too ("Linux" on
 * Android, "Mac OS X" on iOS); ChromeOS says "X11", so it is told apart
 * before "X11" counts as Linux.
 */
export function osDisplayName(userAgent: string): string | undefined {
  const ua = userAgent.toLowerCase();
  if (ua.includes("android")) return "Android";
  if (["iphone", "ipad", "ipod"].some((device) => ua.includes(device))) return "iOS";
  const os = detectOs(ua);
  if (os === "windows" || os === "macos") return OS_DISPLAY_NAMES[os];
  if (ua.includes("cros")) return "ChromeOS";
  return os === "linux" || ua.includes("x11") ? OS_DISPLAY_NAMES.linux : undefined;
}

export function getPlatformFlags(): PlatformFlags {
  const platform = detectShellPlatform();
  return {
    platform,
    isDesktop: platform === "desktop",
    isWeb: platform === "web",
    isDesktopShell: platform === "desktop",
    os: detectOs(),
    supportsCloudSync: true,
    supportsLocalFileSystem: platform === "desktop",
  };
}

export function usePlatform(): PlatformFlags {
  return useMemo(getPlatformFlags, []);
}
