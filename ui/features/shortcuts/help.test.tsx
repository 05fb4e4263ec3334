import { afterEach, describe, expect, it } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { editing } from "@/features/editors/editing";
import { buildShortcutTable } from "./table";
import { buildHelpGroups, formatShortcut } from "./help";
import { ShortcutsHelpDialog, closeShortcutsHelp, openShortcutsHelp } from "./ShortcutsHelpDialog";

afterEach(() => {
  act(() => closeShortcutsHelp());
  editing.actions.closeAll();
});

describe("help rows", () => {
  const groups = buildHelpGroups(buildShortcutTable(), "windows");
  const row = (description: string) => groups.flatMap((g) => g.rows).filter((r) => r.description === description);

  it("groups by category in first-occurrence order with the modifiers last", () => {
    expect(groups.map((g) => g.title)).toEqual(["Selection", "Element Creation", "Editing", "Rotation", "Layers", "Other", "Arrange", "Modifiers"]);
    expect(groups.at(-1)!.rows.map((r) => `${r.keys.join("")}: ${r.description}`)).toEqual([
      "Shift + Drag: Disable grid snapping",
      "Shift + Rotate: Snap to 15 degree angles",
      "Shift + Resize: Free resize (ignore aspect ratio)",
      "Pinch: Zoom (trackpad)",
      "Ctrl + Scroll: Zoom at the cursor",
      "Two-finger scroll: Pan",
      "Mouse wheel: Pan, or zoom if set to Zoom in Settings",
    ]);
  });

  it("shows a repeated shortcut once, with its first keys", () => {
    expect(row("Redo").map((r) => r.keys)).toEqual([["Ctrl", "Shift", "Z"]]);
  });

  it.each<[string, Parameters<typeof formatShortcut>[0], "mac" | "windows" | "linux", string]>([
    ["Ctrl on Windows", { key: "z", modifiers: ["ctrl", "shift"] }, "windows", "Ctrl+Shift+Z"],
    ["Cmd on a Mac", { key: "z", modifiers: ["ctrl", "shift"] }, "mac", "Cmd+Shift+Z"],
    ["Win for meta", { key: "k", modifiers: ["meta", "alt"] }, "linux", "Win+Alt+K"],
    ["a named key as written", { key: "F2" }, "linux", "F2"],
    ["the display key", { key: "Delete", displayKey: "Del" }, "linux", "Del"],
  ])("draws %s", (_name, shortcut, platform, expected) => {
    expect(formatShortcut(shortcut, platform)).toBe(expected);
  });
});

describe("help dialog", () => {
  it("opens from the ? key, but not while typing or while an editor is open", () => {
    render(<ShortcutsHelpDialog />);
    const input = document.body.appendChild(document.createElement("input"));
    fireEvent.keyDown(input, { key: "?" });
    expect(screen.queryByRole("dialog")).toBeNull();
    // An open link editor counts as editing.
    editing.store.setState({ editingLink: { id: "l" } as never });
    fireEvent.keyDown(document.body, { key: "?" });
    expect(screen.queryByRole("dialog")).toBeNull();
    editing.actions.closeAll();
    fireEvent.keyDown(document.body, { key: "?" });
    expect(screen.getByRole("dialog", { name: "Keyboard Shortcuts" })).toBeTruthy();
    expect(screen.getByRole("region", { name: "Layers" }).textContent).toContain("Bring to front");
    input.remove();
  });

  it("opens from the help menu's call", () => {
    render(<ShortcutsHelpDialog />);
    act(() => openShortcutsHelp());
    expect(screen.getByText("Keyboard Shortcuts")).toBeTruthy();
  });
});
