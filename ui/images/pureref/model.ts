// The one import model both PureRef readers produce and the mapping consumes.

export interface PureRefMatrix {
  m11: number;
  m12: number;
  m21: number;
  m22: number;
}

export interface PureRefPoint {
  x: number;
  y: number;
}

export interface PureRefTransform {
  matrix: PureRefMatrix;
  x: number;
  y: number;
}

export interface PureRefColor {
  r: number;
  g: number;
  b: number;
  alpha: number;
}

export interface PureRefTextItem {
  kind: "text";
  id: number;
  text: string;
  matrix: PureRefMatrix;
  x: number;
  y: number;
  z: number;
  stack?: number[];
  locked?: true;
  opacity?: number;
  color: PureRefColor;
  background: PureRefColor;
  children: PureRefTextItem[];
}

export interface PureRefImageItem {
  kind: "image";
  id: number;
  source: string | null;
  name: string | null;
  matrix: PureRefMatrix;
  x: number;
  y: number;
  z: number;
  stack?: number[];
  locked?: true;
  opacity?: number;
  pixmapMatrix: PureRefMatrix;
  pixmapOffset: PureRefPoint;
  cropPath: PureRefPoint[];
  embeddedImage: number | null;
  grayscale?: true;
  children: PureRefTextItem[];
}

export type PureRefImageMime = "image/png" | "image/jpeg" | "image/gif" | "image/webp" | "image/bmp";

export interface PureRefEmbeddedImage {
  bytes: Uint8Array;
  width: number;
  height: number;
  /** Absent means PNG; null means a format that cannot be stored. */
  mimeType?: PureRefImageMime | null;
}

export interface PureRefBoard {
  version: string;
  images: PureRefImageItem[];
  texts: PureRefTextItem[];
  embeddedImages: PureRefEmbeddedImage[];
  unsupported?: { drawings: number; comments: number };
}
