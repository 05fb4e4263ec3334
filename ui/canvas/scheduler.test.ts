import { describe, expect, it } from "vitest";
import { createScheduler } from "./scheduler.testing";

describe("render scheduling", () => {
  it("coalesces requests into one frame plus one follow-up", () => {
    const s = createScheduler();
    s.scheduler.request();
    s.scheduler.request();
    s.scheduler.request();
    expect(s.pendingFrames()).toBe(1);
    s.runFrame();
    expect(s.renders()).toBe(1);
    expect(s.pendingFrames()).toBe(1);
    s.runFrame();
    expect(s.renders()).toBe(2);
    expect(s.pendingFrames()).toBe(0);
  });
});
