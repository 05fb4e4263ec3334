// The dialog in front of the native file picker of the PureRef import.
import { Button } from "@/app/design/Button";
import { Dialog, DialogBody, DialogClose, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "@/app/design/Dialog";

export interface PureRefImportDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  onChooseFile(): void;
  storageNote: string;
  busy: boolean;
}

const Pur = () => <code className="rounded bg-surface-hover px-1 font-mono text-xs">.pur</code>;

export function PureRefImportDialog({ open, onOpenChange, onChooseFile, storageNote, busy }: PureRefImportDialogProps) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Import PureRef board</DialogTitle>
          <DialogClose aria-label="Close" />
        </DialogHeader>
        <DialogBody className="flex flex-col gap-2 text-sm">
          <p>
            Choose a PureRef <Pur /> file. It becomes a new board, with every image where PureRef had it and every text as a note.
          </p>
          <p>
            Boards saved by PureRef 1.10, 1.11 and 2.1 can be imported. Drawings, comments, and images PureRef only links to rather than stores in the file are left out; the
            summary after importing lists anything else that changed.
          </p>
          <p>
            The <Pur /> file is read on this device; the file itself is never uploaded or sent to PureRef. {storageNote}
          </p>
        </DialogBody>
        <DialogFooter>
          <Button variant="ghost" onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button disabled={busy} onClick={onChooseFile}>
            Choose file…
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
