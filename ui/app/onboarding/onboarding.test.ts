import { describe, expect, it, vi } from "vitest";
import { createOnboardingChannel } from "./eventChannel";
import { applyOnboardingEvent, defaultOnboardingState, ONBOARDING_STORAGE_KEY, parseOnboardingState, serializeOnboardingState } from "./onboardingState";
import { createOnboardingStore } from "./onboardingStore";

function memoryStorage(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  return {
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
    removeItem: (key: string) => void items.delete(key),
    clear: () => items.clear(),
    key: () => null,
    get length() {
      return items.size;
    },
    stored: () => JSON.parse(items.get(ONBOARDING_STORAGE_KEY) ?? "null"),
  } as Storage & { stored(): any };
}

const NOW = new Date("2026-03-04T05:06:07.089Z");

describe("reading the stored onboarding state", () => {
  const defaults = defaultOnboardingState();
  it.each([
    ["no stored value", null],
    ["text that is not JSON", "{nope"],
    ["an array", "[1,2]"],
    ["a scalar", "7"],
    ["a newer version", JSON.stringify({ version: 4, welcomeCompleted: true, extra: 1 })],
  ])("%s gives the defaults without unknown fields", (_label, text) => {
    expect(parseOnboardingState(text)).toEqual({ state: defaults, unknownFields: {} });
  });

  it("upgrades version 2: the collaboration step goes, the note step starts over, the rest stays", () => {
    const stored = {
      version: 2,
      welcomeCompleted: true,
      checklist: {
        "try-collaboration": { done: true, doneAt: "2025-01-01T00:00:00.000Z" },
        "create-note": { done: true, doneAt: "2025-01-02T00:00:00.000Z" },
        "create-board": { done: true, doneAt: "2025-01-03T00:00:00.000Z" },
      },
    };
    const { state, unknownFields } = parseOnboardingState(JSON.stringify(stored));
    expect(state.version).toBe(3);
    expect(state.welcomeCompleted).toBe(true);
    expect(state.checklist["create-note"]).toEqual({ done: false });
    expect(state.checklist["create-board"]).toEqual({ done: true, doneAt: "2025-01-03T00:00:00.000Z" });
    expect(Object.keys(state.checklist)).not.toContain("try-collaboration");
    expect(unknownFields).toEqual({});
  });

  it("a text version counts as 0 and passes through every upgrade", () => {
    const { state } = parseOnboardingState(JSON.stringify({ version: "3", checklist: { "create-note": { done: true, doneAt: "x" } } }));
    expect(state.version).toBe(3);
    expect(state.checklist["create-note"]).toEqual({ done: false });
  });

  it("normalises every known key and keeps the unknown ones", () => {
    const { state, unknownFields } = parseOnboardingState(
      JSON.stringify({
        version: 3,
        welcomeCompleted: "yes",
        sampleBoardId: "   ",
        checklistShownAt: "2026-01-01T00:00:00.000Z",
        hintsSeen: { arrange: true, tidy: "true", other: true },
        checklist: { "create-board": { done: false, doneAt: "2026-01-01" }, "add-5-images": { done: true, doneAt: " " }, "create-note": 5 },
        analyticsOptIn: "no",
        macNoticeDismissed: true,
        imageAddsByBoard: { a: 2, b: -1, c: 2.5, d: "3", e: 0 },
        future: { nested: [1, 2] },
      }),
    );
    expect(state).toEqual({
      ...defaultOnboardingState(),
      checklistShownAt: "2026-01-01T00:00:00.000Z",
      hintsSeen: { arrange: true, tidy: false, navigate: false, "add-search": false },
      checklist: { ...defaultOnboardingState().checklist, "add-5-images": { done: true } },
      macNoticeDismissed: true,
      imageAddsByBoard: { a: 2, e: 0 },
    });
    expect(unknownFields).toEqual({ future: { nested: [1, 2] } });
  });

  it("writes the unknown fields first, then the state, and reads it back the same", () => {
    const stored = { state: { ...defaultOnboardingState(), welcomeCompleted: true }, unknownFields: { future: true } };
    const text = serializeOnboardingState(stored);
    expect(Object.keys(JSON.parse(text))[0]).toBe("future");
    expect(parseOnboardingState(text)).toEqual(stored);
  });
});

describe("applying onboarding events", () => {
  const start = defaultOnboardingState();
  it.each([
    [{ type: "board.created", boardId: "b1" }, "create-board"],
    [{ type: "note.created" }, "create-note"],
    [{ type: "group.created" }, "group-or-label"],
    [{ type: "export.done", kind: "publish" }, "export-or-share"],
  ] as const)("%o marks %s done with the time", (event, step) => {
    const next = applyOnboardingEvent(start, event, NOW);
    expect(next.checklist[step]).toEqual({ done: true, doneAt: "2026-03-04T05:06:07.089Z" });
  });

  it.each([
    ["the sample board's own creation", { ...start, sampleBoardId: "s" }, { type: "board.created", boardId: "s" }],
    ["an arrange", start, { type: "arrange.used" }],
    ["an unknown type", start, { type: "something.else" }],
    ["an item that is not an image", start, { type: "item.added", boardId: "a", elementType: "note" }],
    ["an image with no board", start, { type: "item.added", boardId: null, elementType: "image" }],
  ] as const)("%s changes nothing", (_label, state, event) => {
    expect(applyOnboardingEvent(state, event, NOW)).toBe(state);
  });

  it("a step already done keeps its first time", () => {
    const once = applyOnboardingEvent(start, { type: "note.created" }, NOW);
    expect(applyOnboardingEvent(once, { type: "note.created" }, new Date(0))).toBe(once);
  });

  it("counts images per board until five on one board, then empties the counts", () => {
    let state = start;
    const add = (boardId: string) => (state = applyOnboardingEvent(state, { type: "item.added", boardId, elementType: "image" }, NOW));
    for (let i = 0; i < 4; i += 1) add("A");
    add("B");
    expect(state.imageAddsByBoard).toEqual({ A: 4, B: 1 });
    expect(state.checklist["add-5-images"].done).toBe(false);
    add("A");
    expect(state.checklist["add-5-images"].done).toBe(true);
    expect(state.imageAddsByBoard).toEqual({});
    expect(add("A")).toBe(state);
  });

  it("keeps the counts of the 50 boards that received an image last", () => {
    let state = start;
    for (let i = 0; i < 51; i += 1) state = applyOnboardingEvent(state, { type: "item.added", boardId: `b${i}`, elementType: "image" }, NOW);
    state = applyOnboardingEvent(state, { type: "item.added", boardId: "b1", elementType: "image" }, NOW);
    const boards = Object.keys(state.imageAddsByBoard);
    expect(boards).toHaveLength(50);
    expect(boards).not.toContain("b0");
    expect(boards.at(-1)).toBe("b1");
    expect(state.imageAddsByBoard.b1).toBe(2);
  });
});

describe("the onboarding store", () => {
  it("writes each change at once, keeping unknown fields, and ignores changes that change nothing", () => {
    const storage = memoryStorage({ [ONBOARDING_STORAGE_KEY]: JSON.stringify({ version: 3, future: "kept" }) });
    const setItem = vi.spyOn(storage, "setItem");
    const { actions, store } = createOnboardingStore({ storage, now: () => NOW });
    actions.markHintSeen("tidy");
    actions.markHintSeen("tidy");
    actions.dismissChecklist();
    expect(setItem).toHaveBeenCalledTimes(2);
    expect(storage.stored()).toMatchObject({ future: "kept", hintsSeen: { tidy: true }, checklistDismissed: true });
    const before = store.getState().state;
    actions.dismissChecklist();
    expect(store.getState().state).toBe(before);
  });

  it("a newer stored state is replaced without its old fields at the next change", () => {
    const storage = memoryStorage({ [ONBOARDING_STORAGE_KEY]: JSON.stringify({ version: 9, welcomeCompleted: true, future: 1 }) });
    const { actions } = createOnboardingStore({ storage });
    actions.markHintSeen("arrange");
    expect(storage.stored()).toEqual({ ...defaultOnboardingState(), hintsSeen: { ...defaultOnboardingState().hintsSeen, arrange: true } });
  });

  it("completing the welcome keeps a stored sample board id and records a new one", () => {
    const { actions, store } = createOnboardingStore({ storage: memoryStorage() });
    actions.setSampleBoardId("s1");
    actions.completeWelcome();
    expect(store.getState().state).toMatchObject({ welcomeCompleted: true, sampleBoardId: "s1" });
    actions.completeWelcome("s2");
    expect(store.getState().state.sampleBoardId).toBe("s2");
  });

  it("an existing installation is back-filled and dismissed only while the checklist never showed", () => {
    const fresh = createOnboardingStore({ storage: memoryStorage(), now: () => NOW });
    fresh.actions.backfillExistingInstall(["create-board"]);
    expect(fresh.store.getState().state).toMatchObject({ checklistDismissed: true, checklist: { "create-board": { done: true } } });

    const shown = createOnboardingStore({ storage: memoryStorage(), now: () => NOW });
    shown.actions.markChecklistShown();
    shown.actions.backfillExistingInstall(["create-board"]);
    expect(shown.store.getState().state).toMatchObject({ checklistDismissed: false, checklist: { "create-board": { done: false } } });
    expect(shown.store.getState().checklistExpandedThisSession).toBe(true);
  });

  it("asking for the checklist raises the request and brings back a dismissed one", () => {
    const { actions, store } = createOnboardingStore({ storage: memoryStorage() });
    actions.dismissChecklist();
    actions.showChecklist();
    expect(store.getState().checklistExpandRequest).toBe(1);
    expect(store.getState().state.checklistDismissed).toBe(false);
  });

  it("a storage that refuses writes still changes the state in memory", () => {
    const storage = memoryStorage();
    storage.setItem = () => {
      throw new Error("QuotaExceededError");
    };
    const { actions, store } = createOnboardingStore({ storage });
    actions.completeWelcome();
    expect(store.getState().state.welcomeCompleted).toBe(true);
  });

  it("is fed by the channel while bound, and re-reads on a storage change of its key", () => {
    const storage = memoryStorage();
    const channel = createOnboardingChannel();
    const { actions, store, bind } = createOnboardingStore({ storage, now: () => NOW });
    const releaseA = bind(channel);
    const releaseB = bind(channel);
    channel.emit({ type: "note.created" });
    expect(store.getState().state.checklist["create-note"].done).toBe(true);

    storage.setItem(ONBOARDING_STORAGE_KEY, JSON.stringify({ version: 3, welcomeCompleted: true }));
    window.dispatchEvent(new StorageEvent("storage", { key: ONBOARDING_STORAGE_KEY }));
    expect(store.getState().state.welcomeCompleted).toBe(true);

    releaseA();
    channel.emit({ type: "group.created" });
    expect(store.getState().state.checklist["group-or-label"].done).toBe(true);
    releaseB();
    channel.emit({ type: "export.done", kind: "export" });
    expect(store.getState().state.checklist["export-or-share"].done).toBe(false);
    actions.reset();
  });
});

describe("the onboarding event channel", () => {
  it("calls listeners in order; a failing one is logged and the rest still run", () => {
    const channel = createOnboardingChannel();
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const calls: string[] = [];
    const first = () => void calls.push("first");
    channel.subscribe(first);
    channel.subscribe(first);
    channel.subscribe(() => {
      throw new Error("boom");
    });
    channel.subscribe(() => void calls.push("last"));
    channel.emit({ type: "note.created" });
    expect(calls).toEqual(["first", "last"]);
    expect(error.mock.calls.some((args) => args.includes("[onboarding] event listener failed"))).toBe(true);
    error.mockRestore();
  });

  it("a listener removed during an emit does not receive that event", () => {
    const channel = createOnboardingChannel();
    const calls: string[] = [];
    let offSecond = () => {};
    channel.subscribe(() => offSecond());
    offSecond = channel.subscribe(() => void calls.push("second"));
    channel.emit({ type: "note.created" });
    expect(calls).toEqual([]);
    channel.emit({ type: "note.created" });
    expect(calls).toEqual([]);
  });
});
