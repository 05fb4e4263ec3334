// The "Keyboard Shortcuts" help dialog. It opens from the help menu
// (`openShortcutsHelp`) and from the "?" key while no dialog or inline editor
// is open and the focus is not in a text field.
import { useEffect, useMemo, useSyncExternalStore } from "react";
import { Dialog, DialogBody, DialogClose, DialogContent, DialogHeader, DialogTitle } from "@/app/design/Dialog";
import { Kbd, KbdGroup } from "@/app/design/Controls";
import { isLayerOpen } from "@/app/utils/openLayers";
import { isEditing } from "@/features/editors/editing";
import { closeShortcutsHelp, isShortcutsHelpOpen, openShortcutsHelp, subscribeShortcutsHelp } from "@/app/shell/shortcutsHelpState";
import { buildShortcutTable } from "./table";
import { buildHelpGroups } from "./help";
import { isTextField } from "./matching";
import { detectKeyboardPlatform } from "./platform";

export { openShortcutsHelp, closeShortcutsHelp, isShortcutsHelpOpen };

function anotherDialogOpen(): boolean {
  return isLayerOpen("modal") || document.querySelector('[role="dialog"], [role="alertdialog"]') !== null;
}

/** Whether the "?" key may open the dialog now. */
export function mayOpenHelpFromKey(event: KeyboardEvent): boolean {
  if (event.key !== "?" || event.ctrlKey || event.metaKey || event.altKey) return false;
  return !isTextField(event.target) && !isEditing() && !anotherDialogOpen();
}

export function ShortcutsHelpDialog() {
  const shown = useSyncExternalStore(subscribeShortcutsHelp, isShortcutsHelpOpen);
  const groups = useMemo(() => buildHelpGroups(buildShortcutTable(), detectKeyboardPlatform()), []);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (isShortcutsHelpOpen() || !mayOpenHelpFromKey(event)) return;
      event.preventDefault();
      openShortcutsHelp();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);

  return (
    <Dialog open={shown} onOpenChange={(next) => (next ? openShortcutsHelp() : closeShortcutsHelp())}>
      <DialogContent size="medium" aria-describedby={undefined} data-testid="shortcuts-help">
        <DialogHeader>
          <DialogTitle>Keyboard Shortcuts</DialogTitle>
          <DialogClose />
        </DialogHeader>
        <DialogBody className="flex flex-col gap-6">
          {groups.map((group) => (
            <section key={group.category} aria-label={group.title}>
              <h3 className="mb-2 text-sm font-semibold text-text-secondary">{group.title}</h3>
              <ul className="flex flex-col gap-1.5">
                {group.rows.map((row) => (
                  <li key={row.id} className="flex items-center justify-between gap-4 text-sm">
                    <span>{row.description}</span>
                    <KbdGroup>
                      {row.keys.map((part, i) => (
                        <span key={i} className="inline-flex items-center gap-1">
                          {i > 0 && <span className="text-text-tertiary">+</span>}
                          <Kbd size="sm">{part}</Kbd>
                        </span>
                      ))}
                    </KbdGroup>
                  </li>
                ))}
              </ul>
            </section>
          ))}
        </DialogBody>
      </DialogContent>
    </Dialog>
  );
}
