// Appearance: the canvas background of each theme, the grid, and what the
// mouse wheel does on the canvas.
import { BackgroundPicker } from "@/features/palettes";
import { useGlobalSettings, globalSettings, type WheelMode } from "@/app/settings/globalSettings";
import { SettingsCheckbox, SettingsRadio, SettingsSection } from "./SettingsSection";

export function AppearanceTab() {
  const background = useGlobalSettings((s) => s.canvasBackground);
  const showGrid = useGlobalSettings((s) => s.showGrid);
  const gridSize = useGlobalSettings((s) => s.gridSize);
  const wheelMode = useGlobalSettings((s) => s.wheelMode);
  const actions = globalSettings().getState();
  return (
    <div className="flex flex-col gap-8">
      <SettingsSection title="Canvas Background" description="Choose default background colors for the canvas in light and dark mode.">
        <div className="flex flex-wrap gap-8">
          {(["light", "dark"] as const).map((theme) => (
            <div key={theme} className="flex flex-col gap-2">
              <span className="text-sm font-medium text-text-primary">{theme === "light" ? "Light Mode" : "Dark Mode"}</span>
              <BackgroundPicker theme={theme} value={background[theme]} onChange={(color) => actions.setCanvasBackground(theme, color)} />
            </div>
          ))}
        </div>
      </SettingsSection>
      <SettingsSection title="Grid" description="Toggle grid visibility and set the grid size.">
        <SettingsCheckbox id="settings-show-grid" label="Show Grid" checked={showGrid} onChange={(v) => actions.setShowGrid(v)} />
        <h4 className="m-0 text-sm font-medium text-text-primary">Grid Size</h4>
        <div className={`flex items-center gap-3 ${showGrid ? "" : "opacity-50"}`}>
          <input
            type="range"
            min={10}
            max={100}
            step={10}
            value={gridSize}
            disabled={!showGrid}
            aria-label="Grid Size"
            onChange={(e) => actions.setGridSize(Number(e.target.value))}
            className="w-56 accent-[var(--primary)]"
          />
          <span className="text-sm text-text-secondary" data-testid="grid-size-value">{`${gridSize}px`}</span>
        </div>
      </SettingsSection>
      <SettingsSection
        title="Mouse wheel"
        description="What the scroll wheel does on the canvas. On a trackpad, pinching zooms and two-finger scrolling pans. Hold Ctrl while scrolling to zoom with a mouse. Pinching and Ctrl + scroll zoom whichever you choose here."
      >
        <div role="radiogroup" aria-label="Mouse wheel" className="flex flex-col gap-2">
          <SettingsRadio name="wheelMode" value="pan" label="Pan (default)" hint="(scrolling moves the view)" checked={wheelMode === "pan"} onChange={(v) => actions.setWheelMode(v as WheelMode)} />
          <SettingsRadio name="wheelMode" value="zoom" label="Zoom" hint="(scrolling zooms about the cursor)" checked={wheelMode === "zoom"} onChange={(v) => actions.setWheelMode(v as WheelMode)} />
        </div>
      </SettingsSection>
    </div>
  );
}
