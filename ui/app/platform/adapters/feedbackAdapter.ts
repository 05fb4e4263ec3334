// What the feedback form needs from the platform: sending the report to the
// backend function (unavailable in a build without a backend address), the
// user's e-mail, the clipboard, the URL opener, and the system facts that
// the user may choose to include.
import { shellClient } from "../core/shell";
import { createLogger } from "../logger";
import { sendFeedback } from "../feedbackClient";
import { osDisplayName } from "../platform";
import { useAppStore } from "../../store/appStore";
import type { ClipboardAdapter, UrlAdapter } from "./types";

const log = createLogger({ module: "DesktopFeedbackAdapter" });

export const NO_FEEDBACK_ENDPOINT = "This build has no cloud endpoint configured, so the form cannot send.";

export interface SystemInfo {
  platform: "desktop";
  appVersion?: string;
  syncEnabled?: boolean;
  boardCount: number;
  imageCount: number;
  os?: string;
  userAgent?: string;
  arch?: string;
  locale?: string;
}

export interface SystemFactsInput {
  appVersion: string | null;
  syncEnabled?: boolean;
  boardCount: number;
  imageCount: number;
  platformName: string | null;
  userAgent: string | null;
  language: string | null;
}

const clampCount = (n: number) => (Number.isFinite(n) ? Math.min(10_000_000, Math.max(0, Math.round(n))) : 0);

const OS_FROM_PLATFORM: Record<string, string> = { linux: "Linux", windows: "Windows", win32: "Windows", macos: "macOS", darwin: "macOS", android: "Android", ios: "iOS" };

function archFromUserAgent(ua: string): string | undefined {
  if (/aarch64|arm64/i.test(ua)) return "arm64";
  if (/x86_64|win64|x64|wow64|amd64/i.test(ua)) return "x86_64";
  if (/i686|i386|x86/i.test(ua)) return "x86";
  return undefined;
}

/** The system facts in their order, absent ones left out. */
export function systemFacts(input: SystemFactsInput): SystemInfo {
  const ua = input.userAgent ?? "";
  const version = input.appVersion?.trim();
  const os = (input.platformName && OS_FROM_PLATFORM[input.platformName.toLowerCase()]) || osDisplayName(ua);
  const arch = archFromUserAgent(ua);
  const locale = input.language?.trim();
  return {
    platform: "desktop",
    ...(version ? { appVersion: version } : {}),
    ...(input.syncEnabled !== undefined ? { syncEnabled: input.syncEnabled } : {}),
    boardCount: clampCount(input.boardCount),
    imageCount: clampCount(input.imageCount),
    ...(os ? { os } : {}),
    ...(ua ? { userAgent: ua.slice(0, 400) } : {}),
    ...(arch ? { arch } : {}),
    ...(locale ? { locale } : {}),
  };
}

export interface FeedbackAdapterOptions {
  currentUserEmail: string | null;
  /** Whether the user is signed in, when the opener knows it. */
  syncEnabled?: boolean;
  clipboard: ClipboardAdapter;
  url: UrlAdapter;
  /** The backend address built into the page; none or empty means the form cannot send. */
  backendUrl?: string;
  /** A send of its own instead of the backend function (tests). */
  sendReport?: (report: unknown) => Promise<void>;
  /** The number of image elements on the open board. */
  countOpenBoardImages?: () => number;
}

export function createDesktopFeedbackAdapter(options: FeedbackAdapterOptions) {
  const backend = options.backendUrl?.trim() ?? "";
  const sendReport = options.sendReport ?? (backend !== "" ? (report: unknown) => sendFeedback(backend, report) : undefined);
  return {
    unavailableReason: sendReport ? null : NO_FEEDBACK_ENDPOINT,
    currentUserEmail: options.currentUserEmail,
    async send(report: unknown): Promise<void> {
      if (!sendReport) throw new Error(NO_FEEDBACK_ENDPOINT);
      await sendReport(report);
    },
    copyText: (text: string) => options.clipboard.writeText(text),
    openUrl: (address: string) => options.url.openUrl(address),
    async collectSystemInfo(): Promise<SystemInfo> {
      let appVersion: string | null = null;
      try {
        const version = await shellClient.appVersion();
        if (typeof version === "string") appVersion = version;
      } catch (error) {
        log.debug("Could not read the app version for a feedback report", error);
      }
      const nav = typeof navigator === "undefined" ? null : navigator;
      const platformName = (nav as (Navigator & { userAgentData?: { platform?: string } }) | null)?.userAgentData?.platform ?? null;
      return systemFacts({
        appVersion,
        ...(options.syncEnabled !== undefined ? { syncEnabled: options.syncEnabled } : {}),
        boardCount: useAppStore.getState().boards.length,
        imageCount: options.countOpenBoardImages?.() ?? 0,
        platformName: platformName || null,
        userAgent: nav?.userAgent ?? null,
        language: nav?.language ?? null,
      });
    },
  };
}
