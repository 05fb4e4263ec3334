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

export function detectOs(): OsName {
  if (typeof navigator === "undefined" || typeof navigator.userAgent !== "string") return "unknown";
  const ua = navigator.userAgent.toLowerCase();
  if (ua.includes("win")) return "windows";
  if (ua.includes("mac")) return "macos";
  if (ua.includes("linux")) return "linux";
  return "unknown";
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
