// Mounts the autosave of the open board. The board storage subsystem provides
// the `AutoSaveBinding` (its board store's open board, element list and load
// generation, and its save); without one the hook does nothing.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { AutoSaver, type AutoSaveSource, type AutoSaveState } from "./autoSaver";
import { registerSaveBeforeSwitch } from "./saveBeforeSwitch";

export interface AutoSaveBinding {
  subscribe(listener: () => void): () => void;
  getSource(): AutoSaveSource;
  save(boardId: string): Promise<void>;
  onSaved?(boardId: string): void;
}

const NO_SOURCE: AutoSaveSource = { boardId: null, elements: null, loadGeneration: 0, readOnly: false };
const noSubscribe = () => () => undefined;

export interface AutoSaveResult extends AutoSaveState {
  forceSave: (() => Promise<void>) | undefined;
}

export function useAutoSave(binding: AutoSaveBinding | undefined, { delay = 500, enabled = true } = {}): AutoSaveResult {
  const source = useSyncExternalStore(binding?.subscribe ?? noSubscribe, binding?.getSource ?? (() => NO_SOURCE));
  const [state, setState] = useState<AutoSaveState>({ isDirty: false, isSaving: false, savedGeneration: 0 });
  const bindingRef = useRef(binding);
  bindingRef.current = binding;

  const [saver] = useState(
    () =>
      new AutoSaver({
        delay,
        save: (boardId) => bindingRef.current?.save(boardId) ?? Promise.resolve(),
        onSaved: (boardId) => bindingRef.current?.onSaved?.(boardId),
        onStateChange: setState,
      }),
  );

  const enabledRef = useRef(enabled);
  enabledRef.current = enabled;

  useEffect(() => {
    saver.update(enabled ? source : NO_SOURCE);
  }, [saver, source, enabled]);

  // A flush may follow a change at once (an editor committed just before
  // the board is left), before React has rendered it: it takes the
  // binding's content of that moment, so the change is saved, not dropped.
  const [flushNow] = useState(() => () => {
    const current = bindingRef.current;
    if (current) saver.update(enabledRef.current ? current.getSource() : NO_SOURCE);
    return saver.flush();
  });

  useEffect(() => {
    const release = registerSaveBeforeSwitch(flushNow);
    return () => {
      release();
      saver.dispose();
    };
  }, [saver, flushNow]);

  return { ...state, forceSave: source.boardId !== null ? flushNow : undefined };
}
