import { describe, expect, it } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { BackgroundPicker, ColorSwatchGrid, PaletteSlotEditor, gridKeyTarget } from "./pickers";
import { DEFAULT_NOTE_SLOT_PALETTE, NOTE_COLORS, type ColorEntry, type Theme } from "@/elements/colors/families";

describe("colour pickers", () => {
  it("the colour grid names each family, marks the chosen one and reports a background", () => {
    const picked: string[] = [];
    render(<ColorSwatchGrid colors={NOTE_COLORS} value="#ffc7cf" onChange={(c) => picked.push(c)} />);
    const radios = screen.getAllByRole("radio");
    expect(radios.map((r) => r.getAttribute("aria-label"))).toEqual(NOTE_COLORS.map((c) => `Select ${c.name} color`));
    expect(radios.map((r) => r.getAttribute("aria-checked"))).toEqual(["false", "false", "true", "false", "false", "false", "false", "false"]);
    fireEvent.click(screen.getByRole("radio", { name: "Select Sky color" }));
    fireEvent.keyDown(screen.getByRole("radio", { name: "Select Blush color" }), { key: "ArrowDown" });
    expect(picked).toEqual(["#A6E8FF", "#B6EFC1"]);
  });

  it("the background grid shows the theme's backgrounds by name", () => {
    render(<BackgroundPicker theme="dark" value="#121314" onChange={() => {}} />);
    expect(screen.getByRole("radio", { name: "Select Ink background" }).getAttribute("aria-checked")).toBe("true");
    expect(screen.getAllByRole("radio")).toHaveLength(6);
    expect(screen.getByText("Midnight")).toBeTruthy();
  });

  it("the slot editor opens a colour input under a slot and reports the picked colour with its text colour", () => {
    const reports: [number, Theme, ColorEntry][] = [];
    render(<PaletteSlotEditor palette={DEFAULT_NOTE_SLOT_PALETTE} theme="light" onSlotChange={(...args) => reports.push(args)} />);
    expect(screen.getAllByRole("button")).toHaveLength(8);
    fireEvent.click(screen.getByRole("button", { name: "Edit color slot 3" }));
    fireEvent.change(screen.getByLabelText("Pick color for slot 3"), { target: { value: "#102030" } });
    expect(reports).toEqual([[2, "light", { background: "#102030", text: "#fff" }]]);
    fireEvent.blur(screen.getByLabelText("Pick color for slot 3"));
    expect(screen.queryByLabelText("Pick color for slot 3")).toBeNull();
  });
});

describe("picker grid keys", () => {
  it.each([
    ["ArrowRight", 7, 0], ["ArrowLeft", 0, 7], ["ArrowDown", 5, 1], ["ArrowUp", 1, 5], ["Home", 5, 0], ["End", 2, 7], ["a", 2, null],
  ] as const)("%s from %i in 8 cells of 4 columns goes to %s", (key, from, to) => {
    expect(gridKeyTarget(key, from, 8, 4)).toBe(to);
  });
});
