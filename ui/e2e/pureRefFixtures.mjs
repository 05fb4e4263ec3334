// PureRef files for the end-to-end tests and the import benchmark, written by
// the unit tests' own fixture writers (TypeScript, loaded through Vite) with
// real PNG pictures that the core can decode.
import { deflateSync, crc32 } from "node:zlib";
import { fileURLToPath } from "node:url";
import { createServer } from "vite";

const uiRoot = fileURLToPath(new URL("..", import.meta.url));

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, "latin1");
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

/**
 * An RGB PNG of the given size: a horizontal gradient that `seed` varies, so
 * that pictures differ, stored with the "Sub" row filter; `noise` adds one
 * bit of grain per pixel, so that a 1024 px picture takes about 220 KB, as a
 * photograph might, rather than a few KB.
 */
export function encodePng(width, height, seed = 0, { noise = false } = {}) {
  const raw = Buffer.alloc((width * 3 + 1) * height);
  let state = (seed * 2654435761 + 1) >>> 0 || 1;
  const grain = () => {
    state ^= state << 13;
    state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    return noise ? (state >>> 16) & 1 : 0;
  };
  for (let y = 0; y < height; y++) {
    const row = y * (width * 3 + 1);
    raw[row] = 1;
    for (let x = 0; x < width; x++) {
      const at = row + 1 + x * 3;
      // With the Sub filter each byte is the difference to the pixel on its left.
      raw[at] = ((x === 0 ? seed * 37 : 1) + grain()) & 0xff;
      raw[at + 1] = x === 0 ? (y + seed * 91) & 0xff : 0;
      raw[at + 2] = x === 0 ? (seed * 13) & 0xff : 0;
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  const signature = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);
  return new Uint8Array(Buffer.concat([signature, chunk("IHDR", header), chunk("IDAT", deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]));
}

/** The fixture writers: `{ writePureRef1, writePureRef2, close }`. */
export async function loadPureRefWriters() {
  const server = await createServer({
    root: uiRoot,
    configFile: false,
    resolve: { alias: { "@": uiRoot } },
    server: { middlewareMode: true, hmr: false, watch: null },
    appType: "custom",
    logLevel: "error",
    optimizeDeps: { noDiscovery: true, include: [] },
  });
  const one = await server.ssrLoadModule("/images/pureref/testing/writePureRef1.ts");
  const two = await server.ssrLoadModule("/images/pureref/testing/writePureRef2.ts");
  return { writePureRef1: one.writePureRef1, writePureRef2: two.writePureRef2, close: () => server.close() };
}

const rotated = { m11: 0, m12: 1, m21: -1, m22: 0 };
const mirrored = { m11: -1, m12: 0, m21: 0, m22: 1 };

/**
 * The same small board in both formats: a rotated picture, a mirrored and
 * cropped copy of it (one stored picture), a second picture, and a note.
 */
export async function sampleBoards(writers) {
  const red = encodePng(64, 48, 1);
  const blue = encodePng(32, 32, 2);
  const crop = [{ x: 0, y: 0 }, { x: 32, y: 0 }, { x: 32, y: 48 }, { x: 0, y: 48 }];
  const v1 = writers.writePureRef1({
    records: [{ png: red }, { duplicateOf: 1 }, { png: blue }],
    items: [
      { kind: "image", id: 1, z: 1, matrix: rotated, x: 0, y: 0 },
      { kind: "image", id: 2, z: 2, matrix: mirrored, x: 200, y: 0, crop },
      { kind: "image", id: 3, z: 3, x: -200, y: 0 },
      { kind: "text", id: 4, z: 4, text: "hello <world>", x: 0, y: 150 },
    ],
  });
  const v2 = await writers.writePureRef2({
    items: [
      { id: 1, z: 1, transform: { matrix: rotated } },
      { id: 2, z: 2, transform: { matrix: mirrored, x: 200 } },
      { id: 3, z: 3, transform: { x: -200 } },
      { id: 4, z: 4, transform: { y: 150 } },
    ],
    pictures: [
      { id: 10, width: 64, height: 48, data: red },
      { id: 11, width: 32, height: 32, data: blue },
    ],
    pictureItems: [
      { id: 1, image: 10 },
      { id: 2, image: 10, bounds: crop },
      { id: 3, image: 11 },
    ],
    notes: [{ id: 4, text: "<html><body><p>hello &lt;world&gt;</p></body></html>" }],
  });
  return { v1, v2 };
}
