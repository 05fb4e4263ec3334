import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import type { Board } from "@/app/records/board";
import type { ElementOf } from "@/elements/schema";
import { LinkEditorModal, selectableBoards } from "./LinkEditorModal";

// Radix measures its popovers; jsdom has no ResizeObserver.
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
} as unknown as typeof ResizeObserver;

const link: ElementOf<"link"> = { id: "l1", type: "link", x: 0, y: 0, width: 300, height: 100, rotation: 0, zIndex: 1, linkType: "board", label: "New Link" };
const board = (id: string, name: string) => ({ id, name }) as Board;

function open(boards: Board[] = [], onSave = vi.fn((_fields: unknown) => null as string | null)) {
  render(<LinkEditorModal link={link} boards={boards} currentBoardId="here" onSave={onSave} onClose={() => {}} />);
  return onSave;
}

describe("link dialog", () => {
  it("opens as a board link with the default label selected", () => {
    open();
    const label = screen.getByLabelText("Label") as HTMLInputElement;
    expect(document.activeElement).toBe(label);
    expect([label.selectionStart, label.selectionEnd]).toEqual([0, "New Link".length]);
    expect(screen.getByRole("radio", { name: "Board Link" }).getAttribute("aria-checked")).toBe("true");
  });

  it("without other boards says so and refuses to save a board link", () => {
    const onSave = open([board("here", "Open board")]);
    expect(screen.getByText("No other boards available")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(screen.getByText("Please select a target board")).toBeTruthy();
    expect(onSave).not.toHaveBeenCalled();
  });

  it("checks a web address and saves a mail address with the trimmed label", () => {
    const onSave = open();
    fireEvent.click(screen.getByRole("radio", { name: "Web URL" }));
    fireEvent.change(screen.getByLabelText("Label"), { target: { value: "  Write us  " } });
    fireEvent.change(screen.getByLabelText("URL"), { target: { value: "ftp://example.com/x" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(screen.getByText(/Please enter a valid URL/)).toBeTruthy();
    fireEvent.change(screen.getByLabelText("URL"), { target: { value: "mailto:team@example.com" } });
    expect(screen.queryByText(/Please enter a valid URL/)).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(onSave).toHaveBeenCalledWith({ linkType: "url", label: "Write us", url: "mailto:team@example.com", targetBoardId: undefined, previewImageSrc: undefined });
  });

  // Texts the browser's own URL check would refuse silently still reach our check and its message.
  it.each(["example.com", "https://", "javascript:alert(1)"])("refuses %s with the valid-URL message", (address) => {
    const onSave = open();
    fireEvent.click(screen.getByRole("radio", { name: "Web URL" }));
    fireEvent.change(screen.getByLabelText("URL"), { target: { value: address } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(screen.getByText(/Please enter a valid URL/)).toBeTruthy();
    expect(onSave).not.toHaveBeenCalled();
  });

  it("shows the core's message for a label it would refuse and saves nothing", () => {
    const onSave = open([board("b2", "Other")]);
    fireEvent.change(screen.getByLabelText("Label"), { target: { value: "a <b>" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(screen.getByText("A link label cannot contain the less-than sign (<) or the greater-than sign (>)")).toBeTruthy();
    expect(onSave).not.toHaveBeenCalled();
  });

  it("stores a chosen icon as icon: and its id", () => {
    const onSave = open();
    fireEvent.click(screen.getByRole("radio", { name: "Web URL" }));
    fireEvent.change(screen.getByLabelText("URL"), { target: { value: "https://example.com" } });
    fireEvent.click(screen.getByRole("radio", { name: "Icon" }));
    fireEvent.click(screen.getByRole("option", { name: "Compass" }));
    expect(screen.getByRole("button", { name: "Remove" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(onSave.mock.calls[0]![0]).toMatchObject({ previewImageSrc: "icon:compass" });
  });
});

describe("board choice", () => {
  it("clears the chosen board when the filter hides it but still shows others", () => {
    const onSave = vi.fn((_fields: unknown) => null as string | null);
    const boards = [board("b2", "Moods"), board("b3", "Sketches")];
    render(<LinkEditorModal link={{ ...link, targetBoardId: "b2" }} boards={boards} currentBoardId="here" onSave={onSave} onClose={() => {}} />);
    const filter = screen.getByLabelText("Filter boards");
    fireEvent.change(filter, { target: { value: "zzz" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(onSave.mock.calls[0]![0]).toMatchObject({ targetBoardId: "b2" });
    fireEvent.change(filter, { target: { value: "sketch" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(screen.getByText("Please select a target board")).toBeTruthy();
    expect(onSave).toHaveBeenCalledTimes(1);
  });

  it("lists the other boards by name, narrowed by the filter", () => {
    const boards = [board("c", "Zebra"), board("here", "Open"), board("a", "apple"), board("b", "Mango")];
    expect(selectableBoards(boards, "here", "").map((b) => b.name)).toEqual(["apple", "Mango", "Zebra"]);
    expect(selectableBoards(boards, "here", " AN ").map((b) => b.name)).toEqual(["Mango"]);
  });
});
