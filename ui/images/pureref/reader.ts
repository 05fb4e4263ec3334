// A big-endian cursor over a PureRef file's bytes. Every length read from the
// file is checked against the bytes that remain before anything is allocated,
// so a damaged or hostile file fails fast instead of looping or allocating.
import { PARSE_MESSAGES, PureRefParseError } from "./errors";
import type { PureRefColor, PureRefPoint, PureRefTransform } from "./model";

const NONE_LENGTH = 0xffffffff;
const POINT_BYTES = 20;

export class PureRefReader {
  offset: number;
  private readonly view: DataView;

  constructor(
    readonly bytes: Uint8Array,
    offset = 0,
  ) {
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    this.offset = offset;
  }

  get length(): number {
    return this.bytes.length;
  }

  get remaining(): number {
    return this.bytes.length - this.offset;
  }

  /** Claims n bytes: answers where they start and moves past them. */
  need(n: number): number {
    if (!Number.isInteger(n) || n < 0 || n > this.remaining) throw new PureRefParseError(PARSE_MESSAGES.endsEarly);
    const at = this.offset;
    this.offset += n;
    return at;
  }

  seek(position: number): void {
    if (!Number.isInteger(position) || position < 0 || position > this.length) {
      throw new PureRefParseError(PARSE_MESSAGES.outside);
    }
    this.offset = position;
  }

  skip(n: number): void {
    this.need(n);
  }

  u8(): number {
    return this.view.getUint8(this.need(1));
  }

  u16(): number {
    return this.view.getUint16(this.need(2));
  }

  u32(): number {
    return this.view.getUint32(this.need(4));
  }

  peekU32(): number {
    const at = this.need(4);
    this.offset = at;
    return this.view.getUint32(at);
  }

  u64(): number {
    const at = this.need(8);
    return this.view.getUint32(at) * 2 ** 32 + this.view.getUint32(at + 4);
  }

  f64(): number {
    return this.view.getFloat64(this.need(8));
  }

  /** UTF-16 big-endian text behind a u32 byte length; all bits set means none. */
  qstring(): string | null {
    const n = this.u32();
    if (n === NONE_LENGTH) return null;
    if (n % 2 !== 0) throw new PureRefParseError(PARSE_MESSAGES.badText);
    const at = this.need(n);
    const units: number[] = [];
    let text = "";
    for (let i = 0; i < n; i += 2) {
      units.push(this.view.getUint16(at + i));
      if (units.length === 4096) {
        text += String.fromCharCode(...units);
        units.length = 0;
      }
    }
    return text + String.fromCharCode(...units);
  }

  byteArray(): Uint8Array | null {
    const n = this.u32();
    if (n === NONE_LENGTH) return null;
    const at = this.need(n);
    return this.bytes.subarray(at, at + n);
  }

  transform(): PureRefTransform {
    const m11 = this.f64();
    const m12 = this.f64();
    this.skip(8);
    const m21 = this.f64();
    const m22 = this.f64();
    this.skip(8);
    const x = this.f64();
    const y = this.f64();
    this.skip(8);
    return { matrix: { m11, m12, m21, m22 }, x, y };
  }

  color(): PureRefColor {
    const spec = this.u8();
    const alpha = this.u16() / 65535;
    const c1 = this.u16();
    const c2 = this.u16();
    const c3 = this.u16();
    this.skip(2);
    if (spec === 2) return { ...hsvToRgb(c1, c2 / 65535, c3 / 65535), alpha };
    return { r: c1 / 65535, g: c2 / 65535, b: c3 / 65535, alpha };
  }

  /** n points of 4 unused bytes and two doubles; n is checked against the bytes left first. */
  points(n: number): PureRefPoint[] {
    if (n > Math.floor(this.remaining / POINT_BYTES)) throw new PureRefParseError(PARSE_MESSAGES.endsEarly);
    const points: PureRefPoint[] = [];
    for (let i = 0; i < n; i++) {
      this.skip(4);
      const x = this.f64();
      const y = this.f64();
      points.push({ x, y });
    }
    return points;
  }

  painterPath(): PureRefPoint[] {
    const points = this.points(this.u32());
    this.skip(8);
    return points;
  }
}

function hsvToRgb(hueHundredths: number, saturation: number, value: number): Omit<PureRefColor, "alpha"> {
  const hue = hueHundredths === 65535 ? 0 : hueHundredths;
  const h = (hue / 100 / 60) % 6;
  const c = value * saturation;
  const x = c * (1 - Math.abs((h % 2) - 1));
  const m = value - c;
  const sectors: [number, number, number][] = [
    [c, x, 0],
    [x, c, 0],
    [0, c, x],
    [0, x, c],
    [x, 0, c],
    [c, 0, x],
  ];
  const [r, g, b] = sectors[Math.floor(h)]!;
  return { r: r + m, g: g + m, b: b + m };
}
