// Big-endian byte building for the PureRef fixtures the tests write themselves.

export class ByteWriter {
  private chunks: number[] = [];

  get length(): number {
    return this.chunks.length;
  }

  bytes(data: ArrayLike<number>): this {
    for (let i = 0; i < data.length; i++) this.chunks.push(data[i]! & 0xff);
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
    for (let i = 0; i < n; i++) this.chunks.push(0);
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
    const patch = new ByteWriter().u64(v).chunks;
    for (let i = 0; i < 8; i++) this.chunks[at + i] = patch[i]!;
  }

  finish(): Uint8Array {
    return Uint8Array.from(this.chunks);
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
