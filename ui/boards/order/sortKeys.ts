// Fractional sort keys: base-62 fractions written as text, so a key can always
// be made strictly between two others without touching any other board. Keys
// compare as plain strings (the alphabet is in ASCII order); no number is ever
// decoded. These rules must match the core's exactly: the sidebar shows boards
// in the order the core writes them.

export const SORT_KEY_DIGITS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
export const SMALLEST_INTEGER = "A" + "0".repeat(26);
export const MAX_SORT_KEY_LENGTH = 128;

export type BoardOrderErrorCode =
  | "bound_invalid_lower"
  | "bound_invalid_upper"
  | "bounds_unordered"
  | "no_room_below"
  | "no_room_above"
  | "key_too_long"
  | "count_invalid"
  | "viewer_blank"
  | "viewer_missing"
  | "board_unknown"
  | "neighbour_self"
  | "neighbour_unknown"
  | "neighbour_foreign_owner"
  | "neighbour_other_template_group"
  | "neighbour_other_folder"
  | "neighbour_swapped";

export class BoardOrderError extends Error {
  constructor(
    readonly code: BoardOrderErrorCode,
    message: string,
  ) {
    super(message);
    this.name = "BoardOrderError";
  }
}

function digitValue(ch: string): number {
  return SORT_KEY_DIGITS.indexOf(ch);
}

function isLower(ch: string): boolean {
  return ch >= "a" && ch <= "z";
}

function isUpper(ch: string): boolean {
  return ch >= "A" && ch <= "Z";
}

/** Length of the integer part that a head letter calls for, head included. */
function integerLength(head: string): number | null {
  if (isLower(head)) return head.charCodeAt(0) - 97 + 2;
  if (isUpper(head)) return 90 - head.charCodeAt(0) + 2;
  return null;
}

export function isValidSortKey(key: unknown): key is string {
  if (typeof key !== "string" || key.length < 1 || key.length > MAX_SORT_KEY_LENGTH) return false;
  const length = integerLength(key[0]!);
  if (length === null || key.length < length) return false;
  for (let i = 1; i < key.length; i++) if (digitValue(key[i]!) < 0) return false;
  if (key.length === length) return key !== SMALLEST_INTEGER;
  return !key.endsWith("0");
}

function split(key: string): [string, string] {
  const length = integerLength(key[0]!)!;
  return [key.slice(0, length), key.slice(length)];
}

function incrementInteger(integer: string): string | null {
  const head = integer[0]!;
  const digits = integer.slice(1).split("");
  let carry = true;
  for (let i = digits.length - 1; carry && i >= 0; i--) {
    const value = digitValue(digits[i]!) + 1;
    if (value === SORT_KEY_DIGITS.length) digits[i] = "0";
    else {
      digits[i] = SORT_KEY_DIGITS[value]!;
      carry = false;
    }
  }
  if (!carry) return head + digits.join("");
  if (head === "Z") return "a0";
  if (head === "z") return null;
  const next = String.fromCharCode(head.charCodeAt(0) + 1);
  if (isLower(head)) return next + digits.join("") + "0";
  return next + digits.slice(0, -1).join("");
}

function decrementInteger(integer: string): string | null {
  const head = integer[0]!;
  const digits = integer.slice(1).split("");
  let borrow = true;
  for (let i = digits.length - 1; borrow && i >= 0; i--) {
    const value = digitValue(digits[i]!) - 1;
    if (value === -1) digits[i] = "z";
    else {
      digits[i] = SORT_KEY_DIGITS[value]!;
      borrow = false;
    }
  }
  if (!borrow) return head + digits.join("");
  if (head === "A") return null;
  if (head === "a") return "Zz";
  const previous = String.fromCharCode(head.charCodeAt(0) - 1);
  if (isUpper(head)) return previous + digits.join("") + "z";
  return previous + digits.slice(0, -1).join("");
}

/** A digit string strictly between the fractions a and b (b absent = above every fraction). */
function midpointDigits(a: string, b: string | null): string {
  if (b !== null && b !== "") {
    let n = 0;
    while (n < b.length && (a[n] ?? "0") === b[n]) n++;
    if (n > 0) return b.slice(0, n) + midpointDigits(a.slice(n), b.slice(n));
  }
  const dA = a === "" ? 0 : digitValue(a[0]!);
  const dB = b === null ? SORT_KEY_DIGITS.length : b === "" ? -1 : digitValue(b[0]!);
  if (dB - dA > 1) return SORT_KEY_DIGITS[Math.floor((dA + dB + 1) / 2)]!;
  if (b !== null && b.length > 1) return b[0]!;
  return SORT_KEY_DIGITS[dA]! + midpointDigits(a.slice(1), null);
}

function checkBounds(lower: string | null, upper: string | null): void {
  if (lower !== null && !isValidSortKey(lower)) {
    throw new BoardOrderError("bound_invalid_lower", `invalid sort key for the lower bound: ${JSON.stringify(lower)}`);
  }
  if (upper !== null && !isValidSortKey(upper)) {
    throw new BoardOrderError("bound_invalid_upper", `invalid sort key for the upper bound: ${JSON.stringify(upper)}`);
  }
  if (lower !== null && upper !== null && lower >= upper) {
    throw new BoardOrderError("bounds_unordered", `${lower} >= ${upper}`);
  }
}

function generate(lower: string | null, upper: string | null): string {
  checkBounds(lower, upper);
  if (lower === null && upper === null) return "a0";
  if (lower === null) {
    const [integer, fraction] = split(upper!);
    if (integer === SMALLEST_INTEGER) return integer + midpointDigits("", fraction);
    if (fraction !== "") return integer;
    const previous = decrementInteger(integer);
    if (previous === null || previous === SMALLEST_INTEGER) {
      throw new BoardOrderError("no_room_below", `cannot generate a key below ${upper}`);
    }
    return previous;
  }
  const [lowerInt, lowerFrac] = split(lower);
  if (upper === null) {
    const next = incrementInteger(lowerInt);
    return next === null ? lowerInt + midpointDigits(lowerFrac, null) : next;
  }
  const [upperInt, upperFrac] = split(upper);
  if (lowerInt === upperInt) return lowerInt + midpointDigits(lowerFrac, upperFrac);
  const next = incrementInteger(lowerInt);
  if (next === null) throw new BoardOrderError("no_room_above", `cannot generate a key above ${lower}`);
  return next < upper ? next : lowerInt + midpointDigits(lowerFrac, null);
}

/** A key strictly between the bounds, without the length limit (the move planner applies its own). */
export function keyBetweenUnlimited(lower: string | null, upper: string | null): string {
  return generate(lower, upper);
}

export function keyBetween(lower: string | null, upper: string | null): string {
  const key = generate(lower, upper);
  if (key.length > MAX_SORT_KEY_LENGTH) {
    throw new BoardOrderError(
      "key_too_long",
      `the key between ${lower} and ${upper} is ${key.length} characters, longer than MAX_SORT_KEY_LENGTH (128): rebalance the folder instead`,
    );
  }
  return key;
}

function checkCount(n: number): void {
  if (!Number.isInteger(n) || n < 0) throw new BoardOrderError("count_invalid", `n must be a non-negative integer: ${n}`);
}

export function keysBetween(lower: string | null, upper: string | null, n: number): string[] {
  checkCount(n);
  if (n === 0) {
    checkBounds(lower, upper);
    return [];
  }
  if (n === 1) return [keyBetween(lower, upper)];
  if (upper === null) {
    const keys = [keyBetween(lower, null)];
    while (keys.length < n) keys.push(keyBetween(keys[keys.length - 1]!, null));
    return keys;
  }
  if (lower === null) {
    const keys = [keyBetween(null, upper)];
    while (keys.length < n) keys.push(keyBetween(null, keys[keys.length - 1]!));
    return keys.reverse();
  }
  const middle = keyBetween(lower, upper);
  const half = Math.floor(n / 2);
  return [...keysBetween(lower, middle, half), middle, ...keysBetween(middle, upper, n - half - 1)];
}

export function initialKeys(n: number): string[] {
  checkCount(n);
  const keys: string[] = [];
  let current: string | null = "a0";
  while (keys.length < n) {
    if (current === null) throw new BoardOrderError("no_room_above", `cannot generate ${n} initial keys`);
    keys.push(current);
    current = incrementInteger(current);
  }
  return keys;
}
