// The shapes of the action registry: an action with its label, enabled test,
// perform function and the shortcuts bound to it.
import type { IconDef } from "@/app/design/Icon";
import type { ArrangeRequest } from "@/features/arrange/modes";

export interface Point {
  x: number;
  y: number;
}

export type { ArrangeMode, ArrangeRequest } from "@/features/arrange/modes";

/** What a surface may hand to an action: a canvas point for creation, an arrange request, the element a menu was opened on. */
export interface ActionInput {
  position?: Point;
  arrange?: ArrangeRequest;
  elementId?: string;
}

export type Modifier = "ctrl" | "shift" | "alt" | "meta";

export type ShortcutCategory = "element-creation" | "selection" | "editing" | "rotation" | "layers" | "arrange" | "modifiers" | "other";

/** A key binding of an action, as the shortcut table lists it. */
export interface ShortcutBinding {
  id: string;
  description: string;
  category: ShortcutCategory;
  key: string;
  alternateKeys?: readonly string[];
  modifiers?: readonly Modifier[];
  useKeyCode?: boolean;
  keyCodes?: readonly string[];
  displayKey?: string;
  /** When it answers false the shortcut does not match at all. */
  enabledWhen?: () => boolean;
  allowInInputs?: boolean;
  /** Handed to the action's perform function. */
  input?: ActionInput;
}

export interface Action {
  id: string;
  label: string;
  icon?: IconDef;
  /** The action's precondition for this input; surfaces disable or hide it when false. */
  enabled: (input?: ActionInput) => boolean;
  perform: (input?: ActionInput) => void | Promise<void>;
  shortcuts?: readonly ShortcutBinding[];
}
