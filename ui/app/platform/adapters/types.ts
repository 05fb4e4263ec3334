// The bundle of platform adapters. Components and hooks take the adapter they
// need from `AdapterProvider` (useAdapters and the per-adapter hooks) and never
// call the transport themselves. The bundle is assembled once before the root
// renders and is never replaced while the page lives.
import type { Board, BoardData } from "../../records/board";
import type { Unsubscribe } from "../subscribeAsync";

export type { Unsubscribe };

export interface FileAdapter {
  /** Whole-file read inside the shell's granted scope; a URL must use the file scheme. */
  readFile(path: string | URL): Promise<Uint8Array>;
}

export interface FileDialogFilter {
  name: string;
  extensions: string[];
}

export interface DialogAdapter {
  /** The native open-file dialog; answers the chosen paths, or null when cancelled. Chosen files become readable. */
  openFiles(options: { multiple: boolean; filters: FileDialogFilter[]; title?: string }): Promise<string[] | null>;
}

export interface ClipboardImage {
  rgbaData: Uint8Array;
  width: number;
  height: number;
}

export interface ClipboardAdapter {
  readImage(): Promise<ClipboardImage | null>;
  readText(): Promise<string | null>;
  writeText(text: string): Promise<void>;
}

export type DragDropEvent =
  | { type: "enter" | "drop"; paths: string[]; position?: { x: number; y: number } }
  | { type: "over"; position?: { x: number; y: number } }
  | { type: "leave" };

export interface DragDropAdapter {
  subscribe(handler: (event: DragDropEvent) => void): Unsubscribe;
}

export interface SaveImageOptions {
  imageFormat: "original" | "webp";
  backgroundConversion?: boolean;
}

export interface SavedImage {
  id: string;
  path: string;
  width: number;
  height: number;
  thumbnailPath?: string | null;
  pendingOptimization?: boolean;
}

export interface ImageOptimizedEvent {
  imageId: string;
  originalPath: string;
  optimizedPath: string;
}

export interface ImageStorageAdapter {
  saveImage(imageId: string, data: Uint8Array, options: SaveImageOptions): Promise<SavedImage>;
  loadImage(imagePath: string): Promise<ArrayBuffer>;
  deleteImage(imagePath: string): Promise<void>;
  cleanupOrphanImages(images: string[], gcStartTimestamp: number): Promise<unknown>;
  onImageOptimized(handler: (event: ImageOptimizedEvent) => void): Unsubscribe;
}

export interface EventsAdapter {
  /** Calls the handler with the payload only; answers at once (the registration completes later). */
  listen<T = unknown>(event: string, handler: (payload: T) => void): Unsubscribe;
  emit(event: string, payload?: unknown): void;
}

export interface UrlAdapter {
  openUrl(url: string): Promise<void>;
}

export interface AnalyticsAdapter {
  track(event: string, properties?: Record<string, unknown>): void;
}

export interface StorageCapabilities {
  platform: "desktop" | "web";
  supportsOffline: boolean;
  requiresAuth: boolean;
  supportsSync: boolean;
  maxStorageBytes: number;
}

export interface SyncStatus {
  synced: boolean;
  syncVersion: number;
  pendingChanges: number;
}

export interface CreateBoardOptions {
  isTemplate?: boolean;
}

/** The storage adapter of the board storage subsystem. */
export interface StorageAdapter {
  listBoards(): Promise<Board[]>;
  getBoard(boardId: string): Promise<BoardData>;
  saveBoard(data: BoardData): Promise<boolean>;
  createBoard(name: string, unused?: unknown, options?: CreateBoardOptions): Promise<Board>;
  deleteBoard(boardId: string): Promise<void>;
  updateBoardParent(boardId: string, parentId: string | null): Promise<void>;
  getCapabilities(): StorageCapabilities;
  isOnline(): boolean;
  isAuthenticated(): boolean;
  getAuthToken(): Promise<string | null>;
  getImageUrl(path: string): string;
  getThumbnailUrl(path: string): string | null;
  getSyncStatus(boardId: string): Promise<SyncStatus>;
  getStorageUsed(): Promise<number>;
  getStorageLimit(): Promise<number>;
  getBoardAccessLevel(boardId: string): Promise<unknown>;
  getSharedWithMeBoards(): Promise<unknown[]>;
  getTeamBoards(teamId?: string): Promise<unknown[]>;
  getTeams(): Promise<unknown[]>;
  createShareLink(boardId: string, days?: number): Promise<unknown>;
  getBoardByShareToken(token: string): Promise<BoardData | null>;
  getHomeBoardId(): string | null;
  setHomeBoardId(boardId: string | null): void;
  listBoardSnapshots(boardId: string): Promise<unknown[]>;
  getBoardSnapshot(boardId: string, snapshotId: string): Promise<unknown>;
  signIn(...args: unknown[]): Promise<never>;
  signUp(...args: unknown[]): Promise<never>;
  signOut(): Promise<void>;
  saveImage(...args: unknown[]): Promise<never>;
  loadImage(...args: unknown[]): Promise<never>;
  deleteImage(...args: unknown[]): Promise<never>;
  syncToCloud(...args: unknown[]): Promise<never>;
  syncFromCloud(...args: unknown[]): Promise<never>;
}

export type RealtimeStatus = "connecting" | "connected" | "disconnected" | "error";

export interface RealtimeChange {
  eventType: "INSERT" | "UPDATE" | "DELETE";
  new: Record<string, unknown> | null;
  old: Record<string, unknown> | null;
}

export interface PresenceState {
  userId: string;
  [key: string]: unknown;
}

export interface BroadcastHandlers {
  onCursor?: (payload: unknown) => void;
  onSelection?: (payload: unknown) => void;
}

/** The realtime adapter of the realtime subsystem. */
export interface RealtimeAdapter {
  subscribeToBoards(userId: string, onChange: (change: RealtimeChange) => void): Unsubscribe;
  subscribeToBoardsInList(boardIds: string[], onChange: (change: RealtimeChange) => void): Unsubscribe;
  subscribeToElements(userId: string, boardId: string, onChange: (change: RealtimeChange) => void): Unsubscribe;
  onStatus(listener: (status: RealtimeStatus) => void): Unsubscribe;
  onCollaborationStatus(listener: (status: RealtimeStatus) => void): Unsubscribe;
  subscribeToPresence(boardId: string, self: PresenceState, onChange: (peers: PresenceState[]) => void): Unsubscribe;
  subscribeToBroadcast(boardId: string, handlers: BroadcastHandlers): Unsubscribe;
  sendCursor(boardId: string, cursor: unknown): void;
  sendSelection(boardId: string, selection: unknown): void;
  destroy(): void;
}

export interface PlatformAdapters {
  file: FileAdapter;
  dialog: DialogAdapter;
  clipboard: ClipboardAdapter;
  dragDrop: DragDropAdapter;
  imageStorage: ImageStorageAdapter;
  events: EventsAdapter;
  storage: StorageAdapter;
  url: UrlAdapter;
  realtime: RealtimeAdapter;
  analytics: AnalyticsAdapter;
}
