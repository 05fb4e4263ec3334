/**
 * Byte budgets of the picture caches, scaled once at start-up by the device
 * memory the web view reports (in GiB): 8+ keeps the base values, 4+ halves
 * them, 2+ quarters them, anything else positive takes an eighth; without a
 * usable value the base values hold.
 */

const MiB = 1024 * 1024;

export const BASE_BUDGETS = { full: 256 * MiB, thumbnails: 128 * MiB, main: 256 * MiB, mips: 64 * MiB } as const;

export type Budgets = { -readonly [K in keyof typeof BASE_BUDGETS]: number };

export function memoryScale(deviceMemory: unknown): number {
  if (typeof deviceMemory !== "number" || !Number.isFinite(deviceMemory) || deviceMemory <= 0) return 1;
  if (deviceMemory >= 8) return 1;
  if (deviceMemory >= 4) return 1 / 2;
  if (deviceMemory >= 2) return 1 / 4;
  return 1 / 8;
}

export function scaledBudgets(deviceMemory: unknown): Budgets {
  const scale = memoryScale(deviceMemory);
  return {
    full: Math.floor(BASE_BUDGETS.full * scale),
    thumbnails: Math.floor(BASE_BUDGETS.thumbnails * scale),
    main: Math.floor(BASE_BUDGETS.main * scale),
    mips: Math.floor(BASE_BUDGETS.mips * scale),
  };
}

/** The downscaled copies always get between 32 and 64 MiB. */
export function mipByteBudget(scaledMips: number): number {
  return Math.min(64 * MiB, Math.max(scaledMips, 32 * MiB));
}

const reported = typeof navigator !== "undefined" ? (navigator as Navigator & { deviceMemory?: unknown }).deviceMemory : undefined;

/** The budgets of this run. */
export const BUDGETS: Readonly<Budgets> = scaledBudgets(reported);
