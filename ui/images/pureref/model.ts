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

/** What picture and text items share: id, transform, stacking and inherited state. */
interface PureRefItemBase {
  /** The item's id in the file. */
  id: number;
  /** Item coordinates to board coordinates. */
  matrix: PureRefMatrix;
  x: number;
  y: number;
  /** Stacking value among siblings. */
  z: number;
  /** Stacking path from the top-level ancestor down to this item. */
  stack?: number[];
  /** The item or an ancestor is locked. */
  locked?: true;
  /** The product of the item's and its ancestors' opacities, below 1. */
  opacity?: number;
}

export interface PureRefTextItem extends PureRefItemBase {
  kind: "text";
  text: string;
  color: PureRefColor;
  background: PureRefColor;
  children: PureRefTextItem[];
}

export interface PureRefImageItem extends PureRefItemBase {
  kind: "image";
  source: string | null;
  name: string | null;
  /** Picture pixels to item coordinates. */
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
