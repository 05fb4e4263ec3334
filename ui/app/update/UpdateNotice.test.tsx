import { describe, expect, it } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { createUpdateFlow, INITIAL_UPDATE_STATE, type UpdateState } from "./updateFlow";
import { UpdateNotice } from "./UpdateNotice";

const quiet = { debug: () => undefined, info: () => undefined, warn: () => undefined, error: () => undefined };

function renderWith(state: Partial<UpdateState>) {
  const flow = createUpdateFlow({
    platform: { check: () => new Promise(() => undefined), downloadAndInstall: async () => undefined, restart: async () => undefined },
    logger: quiet,
    window: null,
  });
  const view = render(<UpdateNotice flow={flow} />);
  act(() => flow.store.setState({ ...INITIAL_UPDATE_STATE, ...state }));
  return { flow, view };
}

const info = { version: "0.9.0", currentVersion: "0.8.11", body: "Notes -> here <3" };

describe("the update notice", () => {
  it("renders nothing while every flag is off", () => {
    const { view } = renderWith({ updateInfo: info });
    expect(view.container.innerHTML).toBe("");
  });

  it.each<[string, Partial<UpdateState>, string[], string[]]>([
    ["checking", { checking: true }, ["update-checking"], ["Checking for updates..."]],
    ["failure", { error: "Update no longer available" }, ["update-error"], ["Update Check Failed", "Update no longer available"]],
    ["offline", { offline: true }, ["update-offline"], ["You're Offline", "Plixta could not check for updates. Check your connection and try again."]],
    ["found", { available: true, updateInfo: info }, ["update-available"], ["Update Available: v0.9.0", "Current version: v0.8.11", "Notes -> here <3"]],
    ["failed install", { available: true, updateInfo: info, error: "Permission denied. Try running the app as administrator." }, ["update-error", "update-available"], ["Update Now"]],
    ["downloading", { available: true, updateInfo: info, downloading: true, downloadProgress: 41.6 }, ["update-downloading"], ["Downloading Update...", "42% complete"]],
    ["installing", { available: true, updateInfo: info, installing: true }, ["update-installing"], ["Installing Update...", "The app will restart automatically"]],
  ])("%s", (_name, state, cards, texts) => {
    renderWith(state);
    const shown = [...document.querySelectorAll('[data-testid^="update-"]')].map((e) => e.getAttribute("data-testid")).filter((id) => id !== "update-notice");
    expect(shown).toEqual(cards);
    for (const text of texts) expect(screen.getByText(text)).toBeTruthy();
    expect(screen.getByRole("status").getAttribute("aria-live")).toBe("polite");
  });

  it("Later and the dismiss buttons hide the cards", () => {
    const { flow, view } = renderWith({ available: true, updateInfo: info, error: "x", offline: true });
    fireEvent.click(screen.getByRole("button", { name: "Dismiss error" }));
    expect(flow.store.getState()).toMatchObject({ available: false, error: null, offline: false });
    expect(view.container.innerHTML).toBe("");
  });
});
