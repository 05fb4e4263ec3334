// What the feedback form needs from the platform. The report itself is sent
// by the feedback client of the chrome subsystem; without one (a build with
// no cloud endpoint) the form says so instead of failing silently.
import { shellClient } from "../core/shell";
import { createLogger } from "../logger";
import { detectOs } from "../platform";
import { useAppStore } from "../../store/appStore";
import type { ClipboardAdapter, UrlAdapter } from "./types";

const log = createLogger({ module: "DesktopFeedbackAdapter" });

export const NO_FEEDBACK_ENDPOINT = "This build has no cloud endpoint configured, so the form cannot send.";

const OS_NAMES = { windows: "Windows", macos: "macOS", linux: "Linux", unknown: "Linux" } as const;

export interface SystemInfo {
  platform: "desktop";
  appVersion?: string;
  os: string;
  syncEnabled: boolean;
  boardCount: number;
  imageCount: number;
}

export interface FeedbackAdapterOptions {
  currentUserEmail: string | null;
  syncEnabled: boolean;
  clipboard: ClipboardAdapter;
  url: UrlAdapter;
  /** The feedback client's send; absent when the build has no cloud endpoint. */
  sendReport?: (report: unknown) => Promise<void>;
  /** The number of image elements on the open board. */
  countOpenBoardImages?: () => number;
}

export function createDesktopFeedbackAdapter(options: FeedbackAdapterOptions) {
  const { sendReport } = options;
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
      let appVersion: string | undefined;
      try {
        const version = await shellClient.appVersion();
        if (typeof version === "string") appVersion = version;
      } catch (error) {
        log.debug("Could not read the app version for a feedback report", error);
      }
      return {
        platform: "desktop",
        ...(appVersion !== undefined ? { appVersion } : {}),
        os: OS_NAMES[detectOs()],
        syncEnabled: options.syncEnabled,
        boardCount: useAppStore.getState().boards.length,
        imageCount: options.countOpenBoardImages?.() ?? 0,
      };
    },
  };
}
