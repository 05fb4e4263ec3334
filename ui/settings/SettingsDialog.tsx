// The settings dialog: one tab per group of settings, each taking effect at
// once (there is no apply step). The Sync tab is there only while signed in.
import { useEffect, useMemo, useRef, useState } from "react";
import { Button } from "@/app/design/Button";
import { Dialog, DialogBody, DialogClose, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "@/app/design/Dialog";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "@/app/design/Tabs";
import { globalSettings } from "@/app/settings/globalSettings";
import type { SettingsTabId } from "@/app/shell/settingsDialogState";
import { AccountTab } from "./AccountTab";
import { AppearanceTab } from "./AppearanceTab";
import { ColorsTab } from "./ColorsTab";
import { ImagesTab } from "./ImagesTab";
import { StorageTab } from "./StorageTab";
import { SyncSettingsTab } from "./SyncSettingsTab";
import { useSettingsAccount, type SettingsAccount } from "./useSettingsAccount";

interface TabEntry {
  id: SettingsTabId;
  label: string;
  shown: (account: SettingsAccount) => boolean;
}

const TABS: readonly TabEntry[] = [
  { id: "appearance", label: "Appearance", shown: () => true },
  { id: "notes", label: "Notes", shown: () => true },
  { id: "todos", label: "Todos", shown: () => true },
  { id: "images", label: "Images", shown: () => true },
  { id: "storage", label: "Storage", shown: () => true },
  { id: "account", label: "Account", shown: () => true },
  { id: "sync", label: "Sync", shown: (account) => account.signedIn },
];

export interface SettingsDialogProps {
  open: boolean;
  onClose: () => void;
  requestedTab?: SettingsTabId | null;
}

export function SettingsDialog({ open, onClose, requestedTab }: SettingsDialogProps) {
  const account = useSettingsAccount();
  const tabs = useMemo(() => TABS.filter((t) => t.shown(account)), [account]);
  const initialTab = () => (requestedTab && tabs.some((t) => t.id === requestedTab) ? requestedTab : tabs[0]!.id);
  const [active, setActive] = useState<SettingsTabId>(initialTab);
  const tabRefs = useRef(new Map<SettingsTabId, HTMLButtonElement>());

  // A requested tab that appears only once the sign-in status is known
  // ("sync") is still taken, unless the user has picked a tab meanwhile.
  const pendingRequest = useRef<SettingsTabId | null>(null);

  // Each opening starts on the requested tab (or the first).
  useEffect(() => {
    if (!open) return;
    pendingRequest.current = requestedTab ?? null;
    setActive(initialTab());
    // only when opened or asked for another tab
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, requestedTab]);

  useEffect(() => {
    const wanted = pendingRequest.current;
    if (wanted && tabs.some((t) => t.id === wanted)) {
      pendingRequest.current = null;
      setActive(wanted);
      return;
    }
    // A tab that goes away while shown (signing out on "Sync") gives way to the first.
    if (!tabs.some((t) => t.id === active)) setActive(tabs[0]!.id);
  }, [tabs, active]);

  const choose = (id: SettingsTabId) => {
    pendingRequest.current = null;
    setActive(id);
  };

  useEffect(() => {
    tabRefs.current.get(active)?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  }, [active]);

  return (
    <Dialog open={open} onOpenChange={(next) => !next && onClose()}>
      <DialogContent size="medium" aria-describedby={undefined} data-testid="settings-dialog">
        <DialogHeader>
          <DialogTitle>Settings</DialogTitle>
          <DialogClose aria-label="Close" />
        </DialogHeader>
        <Tabs value={active} onValueChange={(v) => choose(v as SettingsTabId)} className="flex min-h-0 flex-1 flex-col">
          <TabsList aria-label="Settings tabs" className="pt-2">
            {tabs.map((t) => (
              <TabsTrigger
                key={t.id}
                value={t.id}
                ref={(node) => {
                  if (node) tabRefs.current.set(t.id, node);
                  else tabRefs.current.delete(t.id);
                }}
              >
                {t.label}
              </TabsTrigger>
            ))}
          </TabsList>
          <DialogBody>
            <TabsContent value="appearance"><AppearanceTab /></TabsContent>
            <TabsContent value="notes"><ColorsTab kind="note" /></TabsContent>
            <TabsContent value="todos"><ColorsTab kind="todo" /></TabsContent>
            <TabsContent value="images"><ImagesTab /></TabsContent>
            <TabsContent value="storage"><StorageTab /></TabsContent>
            <TabsContent value="account"><AccountTab account={account} /></TabsContent>
            {account.signedIn && <TabsContent value="sync"><SyncSettingsTab /></TabsContent>}
          </DialogBody>
        </Tabs>
        <DialogFooter align="between">
          <Button variant="secondary" onClick={() => globalSettings().getState().resetToDefaults()}>Reset to Defaults</Button>
          <Button variant="primary" onClick={onClose}>Done</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

export default SettingsDialog;
