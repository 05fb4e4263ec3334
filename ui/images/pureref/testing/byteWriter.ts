// Big-endian byte building for the PureRef fixtures the tests write themselves.

export class ByteWriter {
  private buffer = new Uint8Array(1024);
  private size = 0;

  get length(): number {
    return this.size;
  }

  private reserve(n: number): number {
    if (this.size + n > this.buffer.length) {
      const grown = new Uint8Array(Math.max(this.buffer.length * 2, this.size + n));
      grown.set(this.buffer.subarray(0, this.size));
      this.buffer = grown;
    }
    const at = this.size;
    this.size += n;
    return at;
  }

  bytes(data: ArrayLike<number>): this {
    const at = this.reserve(data.length);
    if (data instanceof Uint8Array) this.buffer.set(data, at);
    else for (let i = 0; i < data.length; i++) this.buffer[at + i] = data[i]! & 0xff;
    return this;
  }

  u8(v: number): this {
    return this.bytes([v]);
  }

  u16(v: number): this {
    return this.bytes([v >>> 8, v]);
  }

  u32(v: number): this {
    return this.bytes([v >>> 24, v >>> 16, v >>> 8, v]);
  }

  u64(v: number): this {
    return this.u32(Math.floor(v / 2 ** 32)).u32(v >>> 0);
  }

  f64(v: number): this {
    const view = new DataView(new ArrayBuffer(8));
    view.setFloat64(0, v);
    return this.bytes(new Uint8Array(view.buffer));
  }

  zeros(n: number): this {
    this.reserve(n);
    return this;
  }

  /** A text as u32 byte length and UTF-16 big-endian code units; null writes the none length. */
  qstring(text: string | null): this {
    if (text === null) return this.u32(0xffffffff);
    this.u32(text.length * 2);
    for (let i = 0; i < text.length; i++) this.u16(text.charCodeAt(i));
    return this;
  }

  patchU64(at: number, v: number): void {
    this.buffer.set(new ByteWriter().u64(v).finish(), at);
  }

  finish(): Uint8Array {
    return this.buffer.slice(0, this.size);
  }
}

/** A small PNG-shaped record: signature, IHDR with the size, an IDAT and IEND (CRCs left zero). */
export function pngLikeBytes(width: number, height: number, seed = 0): Uint8Array {
  const w = new ByteWriter().bytes([137, 80, 78, 71, 13, 10, 26, 10]);
  w.u32(13).u32(0x49484452).u32(width).u32(height).bytes([8, 6, 0, 0, 0]).u32(0);
  w.u32(4).u32(0x49444154).u32(seed).u32(0);
  w.u32(0).u32(0x49454e44).u32(0);
  return w.finish();
}
