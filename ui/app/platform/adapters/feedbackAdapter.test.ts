import { afterEach, describe, expect, it, vi } from "vitest";
import { createDesktopFeedbackAdapter, NO_FEEDBACK_ENDPOINT } from "./feedbackAdapter";
import { createDesktopClipboardAdapter, createDesktopUrlAdapter } from "./desktopAdapters";
import { installFakeCore } from "../../testing/fakeCore";

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const base = () => ({ currentUserEmail: null, syncEnabled: false, clipboard: createDesktopClipboardAdapter(), url: createDesktopUrlAdapter() });

describe("feedback adapter", () => {
  it("without a cloud endpoint it names the reason and refuses to send", async () => {
    const feedback = createDesktopFeedbackAdapter(base());
    expect(feedback.unavailableReason).toBe(NO_FEEDBACK_ENDPOINT);
    await expect(feedback.send({})).rejects.toThrow(NO_FEEDBACK_ENDPOINT);
  });

  it("collects the system facts, leaving the version out when it cannot be read", async () => {
    vi.spyOn(console, "log").mockImplementation(() => undefined);
    installFakeCore({ "plugin:app|version": () => "0.4.1" });
    const sent: unknown[] = [];
    const feedback = createDesktopFeedbackAdapter({ ...base(), syncEnabled: true, sendReport: async (r) => void sent.push(r), countOpenBoardImages: () => 3 });
    expect(feedback.unavailableReason).toBeNull();
    expect(await feedback.collectSystemInfo()).toMatchObject({ platform: "desktop", appVersion: "0.4.1", syncEnabled: true, imageCount: 3 });
    await feedback.send({ message: "hi" });
    expect(sent).toEqual([{ message: "hi" }]);
    installFakeCore({});
    expect(await feedback.collectSystemInfo()).not.toHaveProperty("appVersion");
  });
});
