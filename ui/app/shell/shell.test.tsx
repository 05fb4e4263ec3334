import { afterEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { App } from "../App";
import { AdapterProvider, useAdapters } from "../platform/AdapterProvider";
import { createPlatformAdapters } from "../platform/createPlatformAdapters";
import { ErrorBoundary } from "./ErrorBoundary";
import { useAppStore } from "../store/appStore";
import { installFakeCore } from "../testing/fakeCore";
import { Dialog, DialogContent, DialogTitle } from "../design/Dialog";
import { Button } from "../design/Button";
import { isLayerOpen } from "../utils/openLayers";

// The shell on its own: no feature folder contributes slots here.

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  act(() => useAppStore.setState({ compactMode: false, sidebarOpen: true, theme: "dark" }));
});

function renderApp() {
  installFakeCore({ list_boards: () => [], get_access_token: () => null, cleanup_orphan_images: () => null });
  return render(
    <AdapterProvider adapters={createPlatformAdapters()}>
      <App />
    </AdapterProvider>,
  );
}

function setNarrow(narrow: boolean) {
  vi.spyOn(window, "matchMedia").mockImplementation(
    (query: string) => ({ matches: narrow && query === "(max-width: 767px)", media: query, addEventListener() {}, removeEventListener() {} }) as unknown as MediaQueryList,
  );
}

describe("application shell", () => {
  it("lays out header and canvas inside the content column and applies the theme to the document", async () => {
    renderApp();
    const shell = screen.getByTestId("app-shell");
    expect(shell.dataset.platform).toBe("desktop");
    const content = screen.getByTestId("app-shell-content");
    expect(content.contains(screen.getByTestId("header"))).toBe(true);
    expect(content.contains(screen.getByTestId("canvas-slot"))).toBe(true);
    expect(screen.getByTestId("app-shell-area").contains(screen.getByTestId("sidebar"))).toBe(true);
    expect(document.documentElement.dataset.theme).toBe("dark");
    await act(async () => useAppStore.getState().setTheme("light"));
    expect(document.documentElement.dataset.theme).toBe("light");
    expect(await screen.findByText("No boards yet")).toBeTruthy();
  });

  it("compact mode keeps sidebar and header mounted but hidden and inert, and shows the compact bar", async () => {
    renderApp();
    await act(async () => useAppStore.getState().setSidebarOpen(true));
    fireEvent.click(screen.getByTestId("compact-mode-toggle"));
    const hiddenWrappers = document.querySelectorAll('[data-compact-hidden="true"]');
    expect(hiddenWrappers.length).toBe(2);
    for (const wrapper of hiddenWrappers) {
      expect(wrapper.className).toBe("hidden");
      expect(wrapper.getAttribute("aria-hidden")).toBe("true");
      expect(wrapper.hasAttribute("inert")).toBe(true);
    }
    expect(screen.getByTestId("header")).toBeTruthy();
    fireEvent.click(screen.getByTestId("exit-compact-mode"));
    expect(document.querySelectorAll('[data-compact-hidden="true"]').length).toBe(0);
    expect(screen.queryByTestId("compact-bar")).toBeNull();
    expect(useAppStore.getState().sidebarOpen).toBe(true);
  });

  it("in the compact layout the sidebar moves into the overlays as a drawer", async () => {
    setNarrow(true);
    renderApp();
    await act(async () => useAppStore.setState({ sidebarOpen: true }));
    const sidebar = screen.getByTestId("sidebar");
    expect(sidebar.dataset.variant).toBe("drawer");
    expect(screen.getByTestId("app-shell-area").contains(sidebar)).toBe(false);
    expect(screen.getByTestId("mobile-sidebar-toggle").getAttribute("aria-label")).toBe("Close sidebar");
  });

  it("the drawer is modal: the focus moves into it, Tab cycles inside, Escape closes it", async () => {
    setNarrow(true);
    renderApp();
    await act(async () => useAppStore.setState({ sidebarOpen: true }));
    const drawer = screen.getByTestId("sidebar");
    const controls = [...drawer.querySelectorAll<HTMLElement>("button:not([disabled])")];
    expect(controls.length).toBeGreaterThan(0);
    expect(document.activeElement).toBe(controls[0]);
    controls.at(-1)!.focus();
    fireEvent.keyDown(controls.at(-1)!, { key: "Tab" });
    expect(document.activeElement).toBe(controls[0]);
    fireEvent.keyDown(controls[0]!, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(controls.at(-1));
    // The window's shortcut handling claims Escape first; the drawer still closes.
    const claim = (e: KeyboardEvent) => e.preventDefault();
    window.addEventListener("keydown", claim, true);
    fireEvent.keyDown(controls[0]!, { key: "Escape" });
    window.removeEventListener("keydown", claim, true);
    expect(useAppStore.getState().sidebarOpen).toBe(false);
    expect(screen.queryByTestId("sidebar")).toBeNull();
  });

  it("shows a command error of the board list as an error toast with the core's text", async () => {
    installFakeCore({ list_boards: () => { throw "Failed to parse boards.json: expected value at line 1 column 1"; } });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    render(
      <AdapterProvider adapters={createPlatformAdapters()}>
        <App />
      </AdapterProvider>,
    );
    expect(await screen.findByText("Failed to parse boards.json: expected value at line 1 column 1")).toBeTruthy();
  });
});

describe("root pieces", () => {
  it("useAdapters outside the provider throws the explanatory message", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(() => renderHook(() => useAdapters())).toThrow(
      "useAdapters must be used within AdapterProvider. Make sure your component is wrapped with <AdapterProvider adapters={...}>.",
    );
  });

  it("a rendering error below the boundary replaces everything with the error page", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const Broken = () => {
      throw new Error("render exploded");
    };
    render(
      <ErrorBoundary>
        <Broken />
      </ErrorBoundary>,
    );
    expect(screen.getByRole("heading", { name: "Application Error" })).toBeTruthy();
    expect(screen.getByText("Error: render exploded")).toBeTruthy();
    expect(screen.getByText("Component Stack:")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Reload Application" })).toBeTruthy();
  });
});

describe("design system", () => {
  it("a loading button cannot be pressed and shows no icon", () => {
    const onClick = vi.fn();
    render(
      <Button loading icon={<span data-testid="icon" />} onClick={onClick}>
        Save
      </Button>,
    );
    const button = screen.getByRole("button", { name: "Save" }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    expect(screen.queryByTestId("icon")).toBeNull();
    fireEvent.click(button);
    expect(onClick).not.toHaveBeenCalled();
  });

  it.each([
    [false, "default"],
    [true, "bottom-sheet"],
  ])("a dialog in a narrow window (%s) opens as %s and holds the modal layer while open", (narrow, variant) => {
    setNarrow(narrow);
    const { rerender } = render(
      <Dialog open>
        <DialogContent aria-describedby={undefined}>
          <DialogTitle>Title</DialogTitle>
        </DialogContent>
      </Dialog>,
    );
    expect(screen.getByRole("dialog").getAttribute("data-variant")).toBe(variant);
    expect(isLayerOpen("modal")).toBe(true);
    rerender(<Dialog open={false}>{null}</Dialog>);
    expect(isLayerOpen("modal", Date.now() + 151)).toBe(false);
  });
});
