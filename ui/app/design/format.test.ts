import { describe, expect, it } from "vitest";
import { formatBuildLabel, formatItemCount, formatRelativeTime, formatVersionLabel } from "./format";
import { joinClassNames } from "./classNames";

const NOW = Date.UTC(2026, 5, 15, 12, 0, 0);
const ago = (ms: number) => NOW - ms;
const MIN = 60_000;

describe("formatters", () => {
  it.each([
    [59_999, "compact", "Just now"],
    [59 * MIN, "compact", "59m ago"],
    [60 * MIN, "compact", "1h ago"],
    [6 * 24 * 60 * MIN + 23 * 60 * MIN, "compact", "6d ago"],
    [1 * MIN, "verbose", "1 minute ago"],
    [3 * 60 * MIN, "verbose", "3 hours ago"],
  ] as const)("relative time %d ms ago (%s) is %s", (elapsed, form, text) => {
    expect(formatRelativeTime(ago(elapsed), form, NOW)).toBe(text);
  });

  it("shows the short date from seven days on", () => {
    const moment = ago(7 * 24 * 60 * MIN);
    expect(formatRelativeTime(moment, "compact", NOW)).toBe(new Date(moment).toLocaleDateString(undefined, { month: "short", day: "numeric" }));
  });

  it.each([
    [1, 0, "1 item"],
    [3, 5, "3 of 3 items"],
    [0, 0, "0 items"],
    [4.7, 2.2, "2 of 4 items"],
    [-2, -1, "0 items"],
  ])("item count %d/%d", (total, selected, text) => {
    expect(formatItemCount(total, selected)).toBe(text);
  });

  it.each([
    ["", "abcdef123", "v..."],
    ["1.2.0", "abcdef123", "v1.2.0+abcdef1"],
    ["v1.2.0", "unknown", "v1.2.0"],
    ["1.0", "", "v1.0"],
  ])("build label of %j and %j", (version, build, label) => {
    expect(formatBuildLabel(version, build)).toBe(label);
  });

  it("keeps an existing v prefix and lets the later conflicting utility win", () => {
    expect(formatVersionLabel("v2")).toBe("v2");
    expect(joinClassNames("px-2 text-sm", { "px-4": true, hidden: false }, ["text-lg"])).toBe("px-4 text-lg");
  });
});
