// The shortcut table: every binding of the action registry, in registry
// order, with the action's perform function as its handler.
import { actionList } from "@/features/actions/registry";
import type { Action, ShortcutBinding } from "@/features/actions/types";

export interface ShortcutDefinition extends ShortcutBinding {
  handler: () => void | Promise<void>;
}

export function buildShortcutTable(actions: readonly Action[] = actionList): ShortcutDefinition[] {
  return actions.flatMap((action) =>
    (action.shortcuts ?? []).map((binding) => ({
      ...binding,
      enabledWhen: binding.enabledWhen ?? action.enabled,
      handler: () => action.perform(binding.input),
    })),
  );
}
