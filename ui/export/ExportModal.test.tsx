import { describe, expect, it, vi } from "vitest";
import { useState } from "react";
import { fireEvent, render, screen } from "@testing-library/react";
import { ExportModal, type ExportModalProps } from "./ExportModal";
import { INITIAL_CHOICES, type ExportChoices } from "./options";
import { swatch } from "./testElements";

if (typeof globalThis.ResizeObserver === "undefined") {
  globalThis.ResizeObserver = class { observe() {} unobserve() {} disconnect() {} } as unknown as typeof ResizeObserver;
}

const elements = [swatch("a", { x: 0, y: 0, width: 100, height: 50 })];

function Harness(props: Partial<ExportModalProps> & { initial?: ExportChoices }) {
  const [choices, setChoices] = useState(props.initial ?? INITIAL_CHOICES);
  return (
    <ExportModal
      isOpen
      onClose={props.onClose ?? (() => undefined)}
      onExport={props.onExport ?? (async () => undefined)}
      elements={props.elements ?? elements}
      isExporting={props.isExporting ?? false}
      isPreparing={props.isPreparing}
      choices={choices}
      onChoicesChange={setChoices}
    />
  );
}

const primary = () => screen.getByRole("button", { name: /^(Export|Exporting\.\.\.|Preparing images…)$/ });

describe("ExportModal", () => {
  it("renders nothing while closed", () => {
    render(<ExportModal isOpen={false} onClose={vi.fn()} onExport={vi.fn()} elements={elements} isExporting={false} choices={INITIAL_CHOICES} onChoicesChange={vi.fn()} />);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("shows the pixel size at the chosen scale and exports the current choices", () => {
    const onExport = vi.fn(async () => undefined);
    render(<Harness onExport={onExport} />);
    expect(screen.getByRole("dialog", { name: "Export Board" })).toBeTruthy();
    expect(screen.getByTestId("export-dimensions").textContent).toBe("140 x 90 px");
    fireEvent.click(screen.getByRole("button", { name: "2x" }));
    expect(screen.getByTestId("export-dimensions").textContent).toBe("280 x 180 px");
    expect(screen.getByText("2x", { selector: "span" })).toBeTruthy();
    fireEvent.click(primary());
    expect(onExport).toHaveBeenCalledWith({ format: "png", quality: 0.92, scale: 2, transparent: false, includeGrid: false, padding: 20 });
  });

  it("offers quality for JPEG only and takes the transparent background off for JPEG and PDF", () => {
    render(<Harness />);
    expect(screen.queryByRole("slider", { name: "Quality" })).toBeNull();
    const transparent = screen.getByRole("switch", { name: "Transparent background" });
    fireEvent.click(transparent);
    expect(transparent.getAttribute("aria-checked")).toBe("true");

    fireEvent.click(screen.getByRole("radio", { name: "JPEG" }));
    expect(screen.getByRole("slider", { name: "Quality" })).toBeTruthy();
    expect(screen.getByText("92%")).toBeTruthy();
    expect(transparent.getAttribute("aria-checked")).toBe("false");
    expect((transparent as HTMLButtonElement).disabled).toBe(true);

    fireEvent.click(screen.getByRole("radio", { name: "PDF" }));
    expect(screen.queryByRole("slider", { name: "Quality" })).toBeNull();
    expect(transparent.getAttribute("aria-checked")).toBe("false");
  });

  it.each([
    { isExporting: true, isPreparing: false, label: "Exporting...", disabled: true },
    { isExporting: false, isPreparing: true, label: "Preparing images…", disabled: true },
    { isExporting: false, isPreparing: false, label: "Export", disabled: false },
  ])("the primary button reads $label", ({ isExporting, isPreparing, label, disabled }) => {
    render(<Harness isExporting={isExporting} isPreparing={isPreparing} />);
    expect(primary().textContent).toBe(label);
    expect((primary() as HTMLButtonElement).disabled).toBe(disabled);
  });

  it("is disabled without elements, and Cancel, Close and Escape close it", () => {
    const onClose = vi.fn();
    const { unmount } = render(<Harness elements={[]} onClose={onClose} />);
    expect((primary() as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByText("Elements")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(3);
    unmount();
  });
});
