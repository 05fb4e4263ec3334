import { describe, expect, it, vi } from "vitest";

const shown: Array<{ type: string; title: string; options: Record<string, unknown> }> = [];
vi.mock("sonner", () => {
  const make = (type: string) => (title: string, options: Record<string, unknown>) => shown.push({ type, title, options });
  return { toast: { success: make("success"), error: make("error"), warning: make("warning"), info: make("info"), dismiss: vi.fn() } };
});

const { notifications } = await import("./notifications");

describe("notifications", () => {
  it.each([
    ["success", undefined, 4000],
    ["info", undefined, 5000],
    ["warning", undefined, 6000],
    ["error", undefined, Infinity],
    ["success", 0, Infinity],
    ["info", 8000, 8000],
  ] as const)("a %s toast with duration %j lasts %j ms", (type, duration, expected) => {
    shown.length = 0;
    notifications[type]("Title", "Details", duration);
    expect(shown[0]).toMatchObject({ type, title: "Title", options: { description: "Details", duration: expected, dismissible: true } });
  });

  it("answers a fresh UUID per toast and uses it as the toast's id", () => {
    shown.length = 0;
    const a = notifications.notify({ type: "warning", title: "A", dismissible: false });
    const b = notifications.notify({ type: "warning", title: "B" });
    expect(a).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(a).not.toBe(b);
    expect(shown[0]?.options).toMatchObject({ id: a, dismissible: false });
  });
});
