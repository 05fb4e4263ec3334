// Which keyboard platform the page runs on: decides whether "Ctrl" in the
// shortcut table means Control or Command.
export type KeyboardPlatform = "mac" | "windows" | "linux";

interface NavigatorLike {
  userAgentData?: { platform?: string } | null;
  platform?: string;
}

export function detectKeyboardPlatform(nav: NavigatorLike | undefined = typeof navigator === "undefined" ? undefined : navigator): KeyboardPlatform {
  if (!nav) return "linux";
  const data = nav.userAgentData?.platform;
  if (typeof data === "string" && data !== "") {
    const name = data.toLowerCase();
    if (name === "macos" || name === "ios") return "mac";
    if (name === "windows") return "windows";
    return "linux";
  }
  const legacy = (nav.platform ?? "").toUpperCase();
  if (["MAC", "IPHONE", "IPAD", "IPOD"].some((s) => legacy.includes(s))) return "mac";
  if (legacy.includes("WIN")) return "windows";
  return "linux";
}
