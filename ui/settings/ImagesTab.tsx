// Images: the size of newly added pictures, the format they are stored in,
// whether pictures on other servers are loaded, and the making of missing
// thumbnails for pictures already on boards.
import { useEffect, useState } from "react";
import { Loader2 } from "lucide-react";
import { Button } from "@/app/design/Button";
import { Separator } from "@/app/design/Controls";
import { useAdapters } from "@/app/platform/AdapterProvider";
import { imagesClient, type ImageMigrationProgress, type ImageMigrationResult } from "@/app/platform/core/images";
import { getErrorMessage } from "@/app/platform/errors";
import { globalSettings, useGlobalSettings, type ImageFormat, type InitialImageSize } from "@/app/settings/globalSettings";
import { SettingsCheckbox, SettingsRadio, SettingsSection } from "./SettingsSection";

const areaHint = (side: number) => `(up to ${side} × ${side} px of area)`;

const SIZE_OPTIONS: ReadonlyArray<{ value: InitialImageSize; label: string; hint: string }> = [
  { value: "small", label: "Small", hint: areaHint(400) },
  { value: "medium", label: "Medium (default)", hint: areaHint(800) },
  { value: "large", label: "Large", hint: areaHint(1600) },
  { value: "fit", label: "Fit to screen", hint: "(no limit of its own)" },
];

export function ImagesTab() {
  const initialImageSize = useGlobalSettings((s) => s.initialImageSize);
  const imageFormat = useGlobalSettings((s) => s.imageFormat);
  const allowExternal = useGlobalSettings((s) => s.allowExternalImages);
  const actions = globalSettings().getState();
  return (
    <div className="flex flex-col gap-6">
      <SettingsSection
        title="Initial image size"
        description="How large new images are when you add them to a board. The limit is on area, so a tall or wide image takes about the same space as a square one, and an image is never enlarged. Existing images are not changed, and the file keeps its full resolution, so you can still resize an image up."
      >
        <div role="radiogroup" aria-label="Initial image size" className="flex flex-col gap-2">
          {SIZE_OPTIONS.map((o) => (
            <SettingsRadio key={o.value} name="initialImageSize" value={o.value} label={o.label} hint={o.hint} checked={initialImageSize === o.value} onChange={(v) => actions.setInitialImageSize(v as InitialImageSize)} />
          ))}
        </div>
      </SettingsSection>
      <Separator />
      <SettingsSection title="Image Format" description="Choose how uploaded images are saved. WebP provides smaller file sizes with good quality.">
        <div role="radiogroup" aria-label="Image Format" className="flex flex-col gap-2">
          <SettingsRadio name="imageFormatImages" value="original" label="Original Format" hint="(Keep the original file format)" checked={imageFormat === "original"} onChange={(v) => actions.setImageFormat(v as ImageFormat)} />
          <SettingsRadio name="imageFormatImages" value="webp" label="WebP" hint="(Much smaller files, high-quality lossy compression)" checked={imageFormat === "webp"} onChange={(v) => actions.setImageFormat(v as ImageFormat)} />
        </div>
      </SettingsSection>
      <Separator />
      <SettingsSection
        title="External Images"
        description="Images on a shared or synced board can point at any server on the internet. Loading one tells that server you opened the board, along with your IP address and the time. Plixta leaves them unloaded unless you turn this on. Your own images are never affected — they are stored locally or in your own cloud storage."
      >
        <SettingsCheckbox id="settings-external-images" label="Load external images" hint="(Lets the hosting server see that you opened the board)" checked={allowExternal} onChange={(v) => actions.setAllowExternalImages(v)} />
      </SettingsSection>
      <Separator />
      <SettingsSection
        title="Optimize Existing Images"
        description="Generate thumbnails for existing images to enable progressive loading. Images will load faster when you have many on the canvas."
      >
        <OptimizeImages />
      </SettingsSection>
    </div>
  );
}

function OptimizeImages() {
  const { events } = useAdapters();
  const [running, setRunning] = useState(false);
  const [progress, setProgress] = useState<ImageMigrationProgress | null>(null);
  const [result, setResult] = useState<ImageMigrationResult | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(
    () =>
      events.listen<ImageMigrationProgress>("image-migration-progress", (payload) => {
        setProgress(payload);
        if (payload?.phase === "complete") setRunning(false);
      }),
    [events],
  );

  const start = async () => {
    setResult(null);
    setError(null);
    setProgress(null);
    setRunning(true);
    try {
      setResult(await imagesClient.migrateImages());
    } catch (failure) {
      setError(getErrorMessage(failure, "Migration failed"));
      setRunning(false);
    }
  };
  const idle = () => {
    setResult(null);
    setError(null);
  };

  if (error !== null) {
    return (
      <div role="alert" className="flex flex-col items-start gap-2 rounded-md border border-error p-3">
        <p className="m-0 text-sm font-semibold text-error">Migration Failed</p>
        <p className="m-0 text-sm text-text-secondary">{error}</p>
        <Button variant="secondary" size="sm" onClick={idle}>Try Again</Button>
      </div>
    );
  }
  if (result) {
    return (
      <div className="flex flex-col items-start gap-1 rounded-md border border-success p-3" data-testid="image-migration-result">
        <p className="m-0 text-sm font-semibold text-success">Migration Complete</p>
        <p className="m-0 text-sm text-text-secondary">{result.thumbnails_generated > 0 ? `${result.thumbnails_generated} thumbnails generated` : "All images already optimized!"}</p>
        {result.errors > 0 && <p className="m-0 text-sm text-warning">{`${result.errors} errors occurred`}</p>}
        <Button variant="secondary" size="sm" onClick={idle}>Dismiss</Button>
      </div>
    );
  }
  if (running && progress) {
    const total = progress.total ?? 0;
    const processed = progress.processed ?? 0;
    const percent = total > 0 ? Math.round((processed / total) * 100) : 0;
    return (
      <div className="flex flex-col gap-2">
        <p className="m-0 flex items-center gap-2 text-sm text-text-secondary">
          <Loader2 size={14} className="animate-spin" aria-hidden="true" />
          {progress.phase === "scanning" ? "Scanning boards..." : `Processing ${processed} of ${total} images...`}
        </p>
        {progress.phase === "processing" && total > 0 && (
          <div className="h-1.5 w-full overflow-hidden rounded-full bg-surface-secondary">
            <div className="h-full bg-primary" style={{ width: `${percent}%` }} />
          </div>
        )}
      </div>
    );
  }
  return (
    <div>
      <Button variant="secondary" size="sm" disabled={running} onClick={() => void start()}>Optimize Images</Button>
    </div>
  );
}
