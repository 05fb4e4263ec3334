// How the feature folders plug into the shell without editing it. A folder
// such as ui/boards/ exports its part (a partial `ShellContributions`) as a
// plain value; the page's entry lists the parts in order and merges them
// (lists concatenated) into the value it hands the shell through
// `ShellContributionsProvider`. A slot nobody contributes shows its empty state.
// Heavy slots (the board page, overlays) may be `React.lazy` components so
// that the first paint loads only the shell; the canvas slot shows its empty
// state until its chunk has arrived.
import { createContext, useContext, type ComponentType, type ReactNode } from "react";
import type { AutoSaveBinding } from "./hooks/useAutoSave";
import type { BoardMovePlanner } from "./store/appStore";
import type { RemotePullHooks } from "./shell/remoteBoardPull";
import type { PreferenceSyncHook } from "./hooks/useInitialImageSizeBinding";

export interface OpenBoardInfo {
  /** A board is open on the canvas. */
  open: boolean;
  id?: string;
  cloudId?: string;
  hasElements: boolean;
  /** Fits the view to the open board's content. */
  fitToContent?: () => void;
}

export interface AuthInfo {
  signedIn: boolean;
  needsRefresh: boolean;
  userId: string | null;
  /** The sign-in status check of the sign-in subsystem. */
  checkAuthStatus: () => Promise<unknown> | void;
}

export interface FeedbackTriggerProps {
  label?: string;
  /** "icon" (the default) or "text": the label written after the icon. */
  appearance?: "icon" | "text";
  category?: string;
  message?: string;
  /** The signed-in user's e-mail, pre-filled into the form. */
  email?: string | null;
  /** Whether the user is signed in; left out of the system facts when absent. */
  syncEnabled?: boolean;
}

/** A new-board option that makes a board from a file: its menu label, how it starts, and the dialog it shows. */
export interface NewBoardImportEntry {
  label: string;
  open(): void;
  dialog: ReactNode;
}

/** What the header's user menu reads and does for the account (the sign-in subsystem fills it). */
export interface UserMenuAccount {
  isAuthenticated: boolean;
  /** The profile's e-mail, or null. */
  email: string | null;
  /** The authentication state is being loaded. */
  isLoading: boolean;
  openSignIn(): void;
  /** Opens the web app's account page in the default browser. */
  openAccountPage(): Promise<void>;
  /** Whether sign-out needs a confirmation first. */
  requestSignOut(): Promise<{ requiresConfirmation: boolean }>;
  signOut(): Promise<void>;
}

export interface ShellContributions {
  /** The board tree; in the compact layout it is shown as a drawer among the overlays. */
  sidebar: ComponentType<{ variant: "docked" | "drawer" }>;
  header: ComponentType;
  /** The header's board navigation (back, home, breadcrumb and title of the open board). */
  boardNavigation: ComponentType;
  /** The board page (main content). */
  canvas: ComponentType;
  /** The status bar, shown while a board is open. */
  footer: ComponentType;
  /** The element toolbar, shown while a board is open. */
  toolbar: ComponentType;
  /** The window pin button of the compact bar that stands in for the footer in compact mode. */
  compactBarPin: ComponentType;
  /** Extra overlays in order (update notice, welcome gate, checklist, first-sync overlay, …). */
  overlays: ComponentType[];
  /** Hooks `App` runs on every render, in order (keyboard shortcuts, sync wiring, …). */
  hooks: Array<() => void>;
  useOpenBoard: () => OpenBoardInfo;
  /** The sidebar's new-board menu entry for importing a board from a file (the PureRef import). */
  useNewBoardImport: () => NewBoardImportEntry;
  useAuth: () => AuthInfo;
  autoSave: AutoSaveBinding;
  /** How a remote change is loaded into the board store (the board list reload has a default). */
  remotePull: Partial<RemotePullHooks>;
  planMove: BoardMovePlanner;
  /** The signed-in user's id outside React (none while signed out). */
  getViewerId: () => string | null;
  feedbackTrigger: ComponentType<FeedbackTriggerProps>;
  /** The account side of the header's user menu; signed out without one. */
  useUserMenuAccount: () => UserMenuAccount;
  /** Keeps `initialImageSize` equal between the device and the account (the settings subsystem). */
  usePreferenceSync: PreferenceSyncHook;
  /** Brings the open board's public copy up to date after pushed edits (the publications subsystem). */
  useAutoRepublish: (input: AutoRepublishInput) => void;
}

export interface AutoRepublishInput {
  /** The open board's cloud id, or null. */
  boardId: string | null;
  /** The autosave's saved-generation counter. */
  editToken: number;
  /** The sync status's count of pushed sync cycles. */
  pushToken: number;
  enabled: boolean;
}

/** Merges the folders' parts in the order given: single slots from the last part that fills them, lists concatenated. */
export function mergeContributions(parts: ReadonlyArray<Partial<ShellContributions>>): Partial<ShellContributions> {
  const merged: Partial<ShellContributions> = {};
  for (const part of parts) {
    const { overlays, hooks, ...single } = part;
    Object.assign(merged, single);
    if (overlays) merged.overlays = [...(merged.overlays ?? []), ...overlays];
    if (hooks) merged.hooks = [...(merged.hooks ?? []), ...hooks];
  }
  return merged;
}

export const ShellContributionsContext = createContext<Partial<ShellContributions>>({});
export const ShellContributionsProvider = ShellContributionsContext.Provider;

export function useShellContributions(): Partial<ShellContributions> {
  return useContext(ShellContributionsContext);
}
