// Asked before signing out once a sync has completed in this launch: what
// happens to owned and shared boards.
import { AlertTriangle } from "lucide-react";
import { AlertDialog, AlertDialogAction, AlertDialogCancel, AlertDialogContent, AlertDialogDescription, AlertDialogFooter, AlertDialogHeader, AlertDialogTitle } from "@/app/design/AlertDialog";

export function SignOutConfirmation({ open, onOpenChange, onConfirm }: { open: boolean; onOpenChange(open: boolean): void; onConfirm(): void }) {
  return (
    <AlertDialog open={open} onOpenChange={onOpenChange}>
      <AlertDialogContent>
        <AlertDialogHeader className="flex items-center gap-3">
          <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-full bg-warning-light text-warning">
            <AlertTriangle size={20} aria-hidden="true" />
          </span>
          <AlertDialogTitle>Sign out of cloud sync?</AlertDialogTitle>
        </AlertDialogHeader>
        <AlertDialogDescription asChild>
          <div className="flex flex-col gap-3 text-sm text-text-secondary">
            <p>Boards you own stay on this device and remain available as local-only boards. They sync again when you sign back in.</p>
            <p>
              Boards shared with you are removed from this device, along with their images. They come back when you sign in again, as long as you still have access. Any
              unsynced changes you made to them are lost.
            </p>
            <p>If you sign in with a different account, these boards won't be accessible from that account.</p>
          </div>
        </AlertDialogDescription>
        <AlertDialogFooter>
          <AlertDialogCancel>Cancel</AlertDialogCancel>
          <AlertDialogAction
            variant="destructive"
            onClick={() => {
              onConfirm();
              onOpenChange(false);
            }}
          >
            Sign Out Anyway
          </AlertDialogAction>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
