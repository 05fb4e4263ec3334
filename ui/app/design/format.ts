// Small text formatters shared by the interface.
const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

export function formatRelativeTime(moment: Date | number | string, form: "compact" | "verbose" = "compact", now: number = Date.now()): string {
  const time = new Date(moment).getTime();
  const elapsed = now - time;
  if (elapsed < MINUTE) return "Just now";
  const unit = (count: number, short: string, word: string) =>
    form === "compact" ? `${count}${short} ago` : `${count} ${word}${count > 1 ? "s" : ""} ago`;
  if (elapsed < HOUR) return unit(Math.floor(elapsed / MINUTE), "m", "minute");
  if (elapsed < DAY) return unit(Math.floor(elapsed / HOUR), "h", "hour");
  if (elapsed < 7 * DAY) return unit(Math.floor(elapsed / DAY), "d", "day");
  return new Date(time).toLocaleDateString(undefined, { month: "short", day: "numeric" });
}

function wholeAtLeastZero(value: number): number {
  return Number.isFinite(value) ? Math.max(0, Math.floor(value)) : 0;
}

export function formatItemCount(total: number, selected = 0): string {
  const t = wholeAtLeastZero(total);
  const s = Math.min(wholeAtLeastZero(selected), t);
  const noun = t === 1 ? "item" : "items";
  return s > 0 ? `${s} of ${t} ${noun}` : `${t} ${noun}`;
}

export function formatVersionLabel(version: string): string {
  if (version === "") return "v...";
  return version.startsWith("v") ? version : `v${version}`;
}

export function formatBuildLabel(version: string, build: string): string {
  const label = formatVersionLabel(version);
  if (label === "v..." || build === "" || build === "unknown") return label;
  return `${label}+${build.slice(0, 7)}`;
}
