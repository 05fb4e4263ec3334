// The "Edit Color" dialog of a swatch: a hex field beside a sample of the
// colour; only a valid hex colour can be saved, in normal form.
import { useState } from "react";
import { useStore } from "zustand";
import { Dialog, DialogBody, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/app/design/Dialog";
import { Button } from "@/app/design/Button";
import { Input } from "@/app/design/Input";
import { boardStore } from "@/boards/store/boardStore";
import { readHexField, saveHexColor, setHexColorEditTarget, swatchEditing } from "./swatchState";

export const HEX_ERROR_TEXT = "Enter a valid hex color (e.g. #FF0000, #f00)";

function HexColorForm({ currentColor }: { currentColor: string }) {
  const [text, setText] = useState(currentColor);
  const { value, valid } = readHexField(text);
  const invalid = value !== "" && !valid;
  const save = () => {
    saveHexColor(boardStore.document, text);
  };
  return (
    <form
      onSubmit={(e) => {
        e.preventDefault();
        save();
      }}
    >
      <DialogBody>
        <div className="flex items-center gap-3">
          <Input
            aria-label="Hex color value"
            placeholder="#000000"
            maxLength={9}
            value={value}
            hasError={invalid}
            autoFocus
            onFocus={(e) => e.currentTarget.select()}
            onChange={(e) => setText(e.target.value)}
            data-testid="hex-color-input"
          />
          <div
            aria-hidden="true"
            data-testid="hex-color-sample"
            className="h-10 w-10 shrink-0 rounded-md border border-border-light"
            style={{ background: valid ? value : currentColor }}
          />
        </div>
        {invalid && <p role="alert" className="mt-2 text-sm text-error">{HEX_ERROR_TEXT}</p>}
      </DialogBody>
      <DialogFooter>
        <Button type="button" onClick={() => setHexColorEditTarget(null)}>Cancel</Button>
        <Button type="submit" variant="primary" disabled={!valid}>Save</Button>
      </DialogFooter>
    </form>
  );
}

export function HexColorEditor() {
  const target = useStore(swatchEditing, (s) => s.hexColorEditTarget);
  return (
    <Dialog open={target !== null} onOpenChange={(open) => !open && setHexColorEditTarget(null)}>
      {target && (
        <DialogContent size="small" data-testid="hex-color-editor">
          <DialogHeader>
            <DialogTitle>Edit Color</DialogTitle>
            <DialogDescription>Enter a hex color value to update the swatch color</DialogDescription>
          </DialogHeader>
          <HexColorForm key={target.swatchId} currentColor={target.currentColor} />
        </DialogContent>
      )}
    </Dialog>
  );
}
