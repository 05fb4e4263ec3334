// The board header and board file as the user interface holds them (the JSON
// forms the core's board commands read and answer).
export interface BackgroundColors {
  light?: string;
  dark?: string;
}

export interface BoardSettings {
  backgroundColor?: BackgroundColors;
  defaultNoteColor?: string;
  defaultTodoColor?: string;
}

export interface Board {
  id: string;
  name: string;
  createdAt: string;
  updatedAt: string;
  settings?: BoardSettings;
  parentId?: string | null;
  isCollapsed?: boolean;
  syncVersion?: number;
  synced?: boolean;
  cloudId?: string;
  userId?: string;
  /** Owner of a board shared with the viewer (cloud lists only). */
  ownerId?: string;
  isTemplate?: boolean;
  sortKey?: string;
  placementPending?: boolean;
}

export interface ViewportState {
  zoom: number;
  panX: number;
  panY: number;
}

/** Elements are owned by the element model; here they are opaque records with an id. */
export interface ElementRecord {
  id: string;
  type: string;
  [key: string]: unknown;
}

export interface BoardData<E = ElementRecord> {
  board: Board;
  elements: E[];
  viewport?: ViewportState;
}

export interface SortKeyItem {
  id: string;
  sortKey: string;
}
