/**
 * The seeded generator behind "Shuffle layout" (mulberry32) and the seed of
 * each shuffle. Everything is 32-bit arithmetic, so a seed always gives the
 * same sequence, here and in any other build that reads the same board.
 */

/** A generator of numbers in [0, 1) from an unsigned 32-bit seed. */
export function mulberry32(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let z = state;
    z = Math.imul(z ^ (z >>> 15), z | 1);
    z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
    return ((z ^ (z >>> 14)) >>> 0) / 4294967296;
  };
}

/** (base + counter × 2654435761) mod 2^32, both taken as unsigned 32-bit integers. */
export function arrangeSeed(base: number, counter: number): number {
  return ((base >>> 0) + (Math.imul(counter >>> 0, 2654435761) >>> 0)) >>> 0;
}

/** One random unsigned 32-bit value from the system's source. */
export function randomSeedBase(): number {
  const out = new Uint32Array(1);
  globalThis.crypto.getRandomValues(out);
  return out[0]!;
}
