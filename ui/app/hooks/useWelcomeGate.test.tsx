import { afterEach, describe, expect, it, vi } from "vitest";
import { renderHook, waitFor } from "@testing-library/react";
import { useWelcomeGate, type WelcomeOnboarding } from "./useWelcomeGate";
import type { Board } from "../records/board";

afterEach(() => vi.restoreAllMocks());

function onboarding(completed = false, sample: string | null = null) {
  const state = { completed, calls: [] as string[] };
  const api: WelcomeOnboarding = {
    isWelcomeCompleted: () => state.completed,
    markWelcomeCompleted: () => { state.completed = true; state.calls.push("complete"); },
    backfillStep: (step) => state.calls.push(`backfill:${step}`),
    settleBackfill: () => state.calls.push("settle"),
    sampleBoardId: () => sample,
  };
  return { api, state };
}

const board = (id: string): Board => ({ id, name: id, createdAt: "t", updatedAt: "t" });

describe("welcome gate", () => {
  it.each([
    ["a fresh installation", [], true, ["settle"]],
    ["only the remembered sample board", [board("sample")], true, ["settle"]],
    ["an existing installation", [board("sample"), board("mine")], false, ["complete", "backfill:create-board", "settle"]],
  ])("%s decides show=%s", async (_label, boards, show, calls) => {
    const { api, state } = onboarding(false, "sample");
    const { result } = renderHook(() => useWelcomeGate(api, async () => boards));
    await waitFor(() => expect(result.current.decided).toBe(true));
    expect(result.current.shouldShow).toBe(show);
    expect(state.calls).toEqual(calls);
  });

  it("does not ask for the board list once the welcome is completed", async () => {
    const { api } = onboarding(true);
    const list = vi.fn(async () => []);
    const { result } = renderHook(() => useWelcomeGate(api, list));
    await waitFor(() => expect(result.current.decided).toBe(true));
    expect(result.current.shouldShow).toBe(false);
    expect(list).not.toHaveBeenCalled();
  });

  it("skips the welcome for this launch when the board list cannot be read", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    vi.stubGlobal("fetch", () => Promise.resolve(new Response("null")));
    const { api, state } = onboarding();
    const { result } = renderHook(() => useWelcomeGate(api, () => Promise.reject("Failed to parse boards.json: eof")));
    await waitFor(() => expect(result.current.decided).toBe(true));
    expect(result.current.shouldShow).toBe(false);
    expect(state.completed).toBe(false);
    expect(warn.mock.calls.some((c) => c.includes("Could not read the board list; skipping the welcome screen this launch"))).toBe(true);
    vi.unstubAllGlobals();
  });
});
