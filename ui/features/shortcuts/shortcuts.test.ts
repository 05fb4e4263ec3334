import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { boardStore } from "@/boards/store/boardStore";
import { resetCreationStagger } from "@/elements/create";
import { buildShortcutTable, type ShortcutDefinition } from "./table";
import { findShortcut, isTextField, type KeyPress } from "./matching";
import { detectKeyboardPlatform, type KeyboardPlatform } from "./platform";
import { handleShortcutKey } from "./useKeyboardShortcuts";

// The history and the in-app clipboard answer what each case needs.
const stub = vi.hoisted(() => ({
  canUndo: (): boolean => false,
  canRedo: (): boolean => false,
  hasAppClipboard: (): boolean => false,
  duplicateSelection: async (): Promise<void> => undefined,
}));
const defaults = { ...stub };
vi.mock("@/features/history", async (original) => ({
  ...(await original<object>()),
  canUndo: () => stub.canUndo(),
  canRedo: () => stub.canRedo(),
}));
vi.mock("@/features/clipboard", async (original) => ({
  ...(await original<object>()),
  hasAppClipboard: () => stub.hasAppClipboard(),
  duplicateSelection: () => stub.duplicateSelection(),
}));

const board = { id: "11111111-1111-4111-8111-111111111111", name: "Board", createdAt: "", updatedAt: "" };
const image = (id: string, extra: Record<string, unknown> = {}) => ({
  id, type: "image", x: 0, y: 0, width: 100, height: 100, rotation: 0, zIndex: 1, src: `${id}.png`, originalWidth: 100, originalHeight: 100, ...extra,
});
const note = (id: string, extra: Record<string, unknown> = {}) => ({ id, type: "note", x: 0, y: 0, width: 200, height: 100, rotation: 0, zIndex: 1, title: "", content: "x", ...extra });

function open(elements: unknown[], selected: string[] = [], readOnly = false) {
  boardStore.reset();
  boardStore.actions.loadBoard({ board, elements });
  if (readOnly) boardStore.actions.setSharedBoardAccess({ accessLevel: "view" });
  boardStore.actions.selectElements(selected);
}

const elements = () => boardStore.store.getState().elements;
const byId = (id: string) => elements().find((el) => el.id === id) as Record<string, unknown> | undefined;

function press(spec: string, code = ""): KeyPress {
  const parts = spec.split("+");
  const key = parts.pop()!;
  return {
    key,
    code,
    ctrlKey: parts.includes("Control"),
    metaKey: parts.includes("Meta"),
    shiftKey: parts.includes("Shift"),
    altKey: parts.includes("Alt"),
  };
}

let table: ShortcutDefinition[];
const match = (p: KeyPress, platform: KeyboardPlatform = "linux", inText = false) => findShortcut(table, p, platform, inText)?.id ?? null;

beforeEach(() => {
  Object.assign(stub, defaults);
  resetCreationStagger();
  table = buildShortcutTable();
});
afterEach(() => vi.restoreAllMocks());

describe("matching a key press", () => {
  beforeEach(() => {
    open([image("a"), note("n")], ["a"]);
    Object.assign(stub, { canUndo: () => true, canRedo: () => true, hasAppClipboard: () => true });
  });

  it.each<[string, string, KeyboardPlatform, string | null]>([
    ["Control+Shift+Z on Windows redoes", "Control+Shift+Z", "windows", "redo-shift-z"],
    ["Command+Shift+Z on a Mac redoes", "Meta+Shift+Z", "mac", "redo-shift-z"],
    ["Control+Z on a Mac does nothing", "Control+z", "mac", null],
    ["Command+Z elsewhere does nothing", "Meta+z", "linux", null],
    ["Control+Y redoes", "Control+y", "linux", "redo-y"],
    ["a plain letter creates", "n", "linux", "create-note"],
    ["a letter matches in either case", "N", "linux", "create-note"],
    ["a letter with an extra modifier matches nothing", "Shift+R", "linux", null],
    ["Alt with a letter matches nothing", "Alt+n", "linux", null],
    ["R is the alternate rotate key", "r", "linux", "rotate-clockwise"],
    ["Backspace deletes", "Backspace", "linux", "delete-selected"],
    ["Control+A selects all, A alone arranges", "Control+a", "linux", "select-all"],
    ["Control+S saves rather than creating a swatch", "Control+s", "linux", "save-board"],
    ["Command+S saves on a Mac", "Meta+s", "mac", "save-board"],
    ["Shift+A shuffles", "Shift+A", "linux", null /* two arrangeable elements are needed */],
  ])("%s", (_name, spec, platform, expected) => {
    expect(match(press(spec), platform)).toBe(expected);
  });

  it("matches the layer keys by their physical key while Shift changes the character", () => {
    expect(match(press("Control+Shift+}", "BracketRight"))).toBe("bring-to-front");
    expect(match(press("Control+Shift+{", "BracketLeft"))).toBe("send-to-back");
    expect(match(press("Control+]", "BracketRight"))).toBe("bring-forward");
    expect(match(press("Control+[", "BracketLeft"))).toBe("send-backward");
  });

  it("falls back to the physical key code when the character does not match", () => {
    expect(match(press("F2", "F2"))).toBe("rename-board");
    expect(match(press("Unidentified", "Delete"))).toBe("delete-selected");
  });

  it("tries only the shortcuts allowed in text fields while typing", () => {
    expect(match(press("n"), "linux", true)).toBeNull();
    expect(match(press("Delete"), "linux", true)).toBeNull();
    expect(match(press("Escape"), "linux", true)).toBe("deselect-all");
    expect(match(press("Control+Shift+P"), "linux", true)).toBe("toggle-pin-window");
    expect(match(press("Control+Shift+M"), "linux", true)).toBe("toggle-compact-mode");
  });

  it("skips a shortcut whose enabled test fails", () => {
    boardStore.actions.selectElements([]);
    expect(match(press("Delete"))).toBeNull();
    expect(match(press("Control+c"))).toBeNull();
    stub.canUndo = () => false;
    expect(match(press("Control+z"))).toBeNull();
  });

  it("on a read-only board copies but neither creates, deletes nor pastes", () => {
    open([image("a")], ["a"], true);
    stub.hasAppClipboard = () => true;
    expect(match(press("Control+c"))).toBe("copy");
    expect(match(press("n"))).toBeNull();
    expect(match(press("Delete"))).toBeNull();
    expect(match(press("Control+v"))).toBeNull();
    expect(match(press("Control+0"))).toBe("reset-viewport-or-image");
  });
});

describe("what the shortcuts do", () => {
  const run = (spec: string, code = "", target: EventTarget = document.body) => {
    const event = new KeyboardEvent("keydown", { ...press(spec, code), cancelable: true, bubbles: true });
    Object.defineProperty(event, "target", { value: target });
    const handled = handleShortcutKey(event, table, "linux");
    return { handled, prevented: event.defaultPrevented };
  };

  it("N creates a note, but not while typing in a text area, where Escape still deselects", () => {
    open([note("n")], ["n"]);
    expect(run("n")).toEqual({ handled: true, prevented: true });
    expect(elements().filter((el) => el.type === "note")).toHaveLength(2);
    const textarea = document.createElement("textarea");
    expect(run("n", "KeyN", textarea)).toEqual({ handled: false, prevented: false });
    expect(elements()).toHaveLength(2);
    run("Escape", "Escape", textarea);
    expect(boardStore.store.getState().selectedIds).toEqual([]);
  });

  it("keys pressed inside a dialog leave the board behind it alone", () => {
    open([note("a")], ["a"]);
    const dialog = document.body.appendChild(document.createElement("div"));
    dialog.setAttribute("role", "dialog");
    const button = dialog.appendChild(document.createElement("button"));
    expect(run("Delete", "Delete", button).handled).toBe(false);
    expect(run("n", "KeyN", button).handled).toBe(false);
    expect(elements().map((el) => el.id)).toEqual(["a"]);
    expect(run("Control+Shift+m", "KeyM", button).handled).toBe(true);
    dialog.remove();
  });

  it("Delete removes only the unlocked elements of the selection; L flips each lock on its own", () => {
    open([note("a"), note("b", { locked: true })], ["a", "b"]);
    run("l");
    expect([byId("a")?.locked, byId("b")?.locked]).toEqual([true, false]);
    run("l");
    run("Delete");
    expect(elements().map((el) => el.id)).toEqual(["b"]);
  });

  it("rotates one selected image by quarter turns, and two selected images not at all", () => {
    open([image("a"), image("b")], ["a"]);
    run("]");
    expect(byId("a")?.rotation).toBe(90);
    run("[");
    expect(byId("a")?.rotation).toBe(0);
    run("[");
    expect(byId("a")?.rotation).toBe(270);
    run("\\");
    expect(byId("a")?.rotation).toBe(0);
    run("h");
    run("v");
    expect([byId("a")?.mirroredX, byId("a")?.mirroredY]).toEqual([true, true]);
    boardStore.actions.selectElements(["a", "b"]);
    expect(run("]").handled).toBe(false);
    expect([byId("a")?.rotation, byId("b")?.rotation]).toEqual([0, 0]);
  });

  it("brings the selection to the front in selection order", () => {
    open([note("e1", { zIndex: 1 }), note("e2", { zIndex: 2 }), note("e3", { zIndex: 3 })], ["e1", "e3"]);
    run("Control+Shift+}", "BracketRight");
    expect([byId("e1")?.zIndex, byId("e2")?.zIndex, byId("e3")?.zIndex]).toEqual([4, 2, 5]);
  });

  it("requests an arrange of the selection when two arrangeable elements are selected", () => {
    open([note("a"), note("b"), note("c", { locked: true })], ["a", "c"]);
    const heard: unknown[] = [];
    const listener = (e: Event) => heard.push((e as CustomEvent).detail);
    document.addEventListener("plixta:arrange", listener);
    expect(run("a").handled).toBe(false);
    boardStore.actions.selectElements(["a", "b", "c"]);
    run("a");
    run("p");
    run("Shift+A");
    document.removeEventListener("plixta:arrange", listener);
    expect(heard).toEqual([
      { mode: "auto-arrange", scope: "selection" },
      { mode: "spread", scope: "selection" },
      { mode: "auto-arrange", scope: "selection", shuffle: true },
    ]);
  });

  it("Ctrl+0 resets the selected images to their natural size, else the viewport", () => {
    open([image("a", { width: 300, height: 40, originalWidth: 200, originalHeight: 100, crop: { x: 0, y: 0, width: 0.5, height: 1 } })], ["a"]);
    boardStore.actions.setViewport({ zoom: 3, panX: 10, panY: 10 });
    run("Control+0");
    expect([byId("a")?.width, byId("a")?.height]).toEqual([100, 100]);
    expect(boardStore.store.getState().viewport.zoom).toBe(3);
    open([], []);
    boardStore.actions.setViewport({ zoom: 3, panX: 10, panY: 10 });
    run("Control+0");
    expect(boardStore.store.getState().viewport).toEqual({ zoom: 1, panX: 0, panY: 0 });
  });

  it("duplicates through the in-app clipboard, and logs a failing handler's rejection", async () => {
    open([note("a")], ["a"]);
    const duplicate = vi.fn(async () => {
      throw new Error("no room");
    });
    stub.duplicateSelection = duplicate;
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    run("Control+d");
    await vi.waitFor(() => expect(error).toHaveBeenCalled());
    expect(duplicate).toHaveBeenCalledTimes(1);
    expect(error.mock.calls[0]!.join(" ")).toContain("Shortcut handler error (duplicate):");
  });
});

describe("keyboard platform", () => {
  it.each<[string, object | undefined, KeyboardPlatform]>([
    ["user-agent data macOS", { userAgentData: { platform: "macOS" }, platform: "Win32" }, "mac"],
    ["user-agent data iOS", { userAgentData: { platform: "iOS" } }, "mac"],
    ["user-agent data Windows", { userAgentData: { platform: "Windows" } }, "windows"],
    ["user-agent data Chrome OS", { userAgentData: { platform: "Chrome OS" }, platform: "MacIntel" }, "linux"],
    ["legacy MacIntel", { platform: "MacIntel" }, "mac"],
    ["legacy iPad", { platform: "iPad" }, "mac"],
    ["legacy Win32", { platform: "Win32" }, "windows"],
    ["legacy Linux", { platform: "Linux x86_64" }, "linux"],
    ["no navigator", undefined, "linux"],
  ])("%s", (_name, nav, expected) => {
    expect(detectKeyboardPlatform(nav as never)).toBe(expected);
  });
});

describe("text fields", () => {
  it.each<[string, () => EventTarget | null, boolean]>([
    ["a text input", () => document.createElement("input"), true],
    ["a check box", () => Object.assign(document.createElement("input"), { type: "checkbox" }), false],
    ["a text area", () => document.createElement("textarea"), true],
    ["an editable element", () => {
      const host = document.createElement("div");
      host.setAttribute("contenteditable", "true");
      return host.appendChild(document.createElement("span"));
    }, true],
    ["a button", () => document.createElement("button"), false],
    ["no target", () => null, false],
  ])("%s", (_name, make, expected) => {
    expect(isTextField(make())).toBe(expected);
  });
});
