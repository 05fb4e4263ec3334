import { beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import type { ImageElement } from "@/elements/schema";
import { ImageCropEditor, NOT_LOADED_TEXT } from "./ImageCropEditor";
import type { AppliedCrop } from "./cropGeometry";

const image = (extra: Partial<ImageElement> = {}): ImageElement => ({
  id: "img",
  type: "image",
  x: 100,
  y: 50,
  width: 400,
  height: 200,
  rotation: 0,
  zIndex: 1,
  src: "a.png",
  originalWidth: 800,
  originalHeight: 400,
  ...extra,
});

const picture = { src: "blob:picture", naturalWidth: 800, naturalHeight: 400, complete: true } as unknown as HTMLImageElement;

function open(element = image(), loaded: HTMLImageElement | null = picture) {
  const onApply = vi.fn<(id: string, result: AppliedCrop) => void>();
  const onClose = vi.fn();
  render(<ImageCropEditor element={element} image={loaded} onApply={onApply} onClose={onClose} />);
  return { onApply, onClose, frame: () => screen.getByTestId("crop-frame"), rect: () => screen.getByTestId("crop-rect") };
}

beforeEach(() => localStorage.clear());

describe("crop editor", () => {
  it("without a loaded picture explains why and cannot apply", () => {
    const { onApply } = open(image(), null);
    expect(screen.getByText(NOT_LOADED_TEXT)).toBeTruthy();
    expect(screen.queryByTestId("crop-frame")).toBeNull();
    expect((screen.getByRole("button", { name: "Apply" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(screen.getByTestId("image-crop-editor"), { key: "Enter" });
    expect(onApply).not.toHaveBeenCalled();
  });

  it("opens an uncropped image on the centred three-quarters with the frame focused, and applies it in place", () => {
    const { onApply, onClose, frame, rect } = open();
    expect(document.activeElement).toBe(frame());
    expect(rect().style.left).toBe("12.5%");
    expect(rect().style.width).toBe("75%");
    fireEvent.click(screen.getByRole("button", { name: "Apply" }));
    expect(onApply).toHaveBeenCalledWith("img", { crop: { x: 0.125, y: 0.125, width: 0.75, height: 0.75 }, x: 150, y: 75, width: 300, height: 150 });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("Enter applies from the frame but only leaves a custom field; Cancel and Escape close without writing", () => {
    const { onApply, onClose, frame } = open();
    const width = screen.getByLabelText("Custom ratio width");
    width.focus();
    fireEvent.keyDown(width, { key: "Enter" });
    expect(document.activeElement).toBe(frame());
    expect(onApply).not.toHaveBeenCalled();
    fireEvent.keyDown(screen.getByRole("button", { name: "Cancel" }), { key: "Escape" });
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(onApply).not.toHaveBeenCalled();
    expect(onClose).toHaveBeenCalled();
    fireEvent.keyDown(frame(), { key: "Enter" });
    expect(onApply).toHaveBeenCalledTimes(1);
  });

  it("X toggles the orientation and relabels the presets, but not when typed, repeated or with a modifier", () => {
    const { frame } = open(image({ originalWidth: 500, originalHeight: 500 }));
    expect(screen.getByRole("button", { name: "5:4" })).toBeTruthy();
    fireEvent.keyDown(screen.getByLabelText("Custom ratio width"), { key: "x" });
    fireEvent.keyDown(frame(), { key: "x", repeat: true });
    fireEvent.keyDown(frame(), { key: "x", ctrlKey: true });
    expect(screen.getByRole("button", { name: "5:4" })).toBeTruthy();
    fireEvent.keyDown(frame(), { key: "X" });
    expect(screen.getByRole("button", { name: "4:5" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Orientation: portrait" })).toBeTruthy();
  });

  it("selecting a preset and Reset Crop fit the crop; invalid custom text marks the fields", () => {
    const { rect } = open();
    fireEvent.click(screen.getByRole("button", { name: "1:1" }));
    expect(screen.getByRole("button", { name: "1:1" }).getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "Reset Crop" }));
    expect([rect().style.left, rect().style.top, rect().style.width, rect().style.height]).toEqual(["25%", "0%", "50%", "100%"]);
    fireEvent.click(screen.getByRole("button", { name: "Custom" }));
    fireEvent.change(screen.getByLabelText("Custom ratio height"), { target: { value: "0" } });
    expect(screen.getByLabelText("Custom ratio height").getAttribute("aria-invalid")).toBe("true");
  });

  it("a corner drag resizes the crop by the pointer's travel over the frame and shows the ratio", () => {
    const { frame, rect } = open();
    frame().getBoundingClientRect = () => ({ x: 0, y: 0, left: 0, top: 0, width: 400, height: 200, right: 400, bottom: 200, toJSON: () => ({}) });
    const handle = screen.getByTestId("crop-handle-se");
    fireEvent.pointerDown(handle, { button: 0, pointerId: 1, clientX: 350, clientY: 175 });
    fireEvent.pointerMove(handle, { pointerId: 1, clientX: 370, clientY: 185 });
    expect([rect().style.width, rect().style.height]).toEqual(["80%", "80%"]);
    expect(screen.getByTestId("crop-ratio-label").textContent).toBe("2.00:1");
    fireEvent.pointerUp(handle, { pointerId: 1 });
    expect(screen.queryByTestId("crop-ratio-label")).toBeNull();
  });
});
