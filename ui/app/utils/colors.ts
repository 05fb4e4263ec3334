import { contrastTextColor } from "@/elements/colors/colorText";

export const PRESENCE_PALETTE = ["#ef4444", "#f97316", "#eab308", "#22c55e", "#06b6d4", "#3b82f6", "#a855f7", "#ec4899"] as const;

/** The same colour for the same user id on every client (FNV-1a over UTF-16 code units). */
export function presenceColor(id: string): string {
  if (id === "") return PRESENCE_PALETTE[0];
  let hash = 2166136261;
  for (let i = 0; i < id.length; i += 1) {
    hash ^= id.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return PRESENCE_PALETTE[hash % PRESENCE_PALETTE.length] ?? PRESENCE_PALETTE[0];
}

/** "#000000" or "#ffffff" by the page's one contrast rule. */
export function readableTextColor(color: string): "#000000" | "#ffffff" {
  return contrastTextColor(color) === "#000" ? "#000000" : "#ffffff";
}
