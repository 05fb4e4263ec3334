// The title-and-description block that heads each section of a settings tab.
import type { ReactNode } from "react";

export function SettingsSection({ title, description, children, testId }: { title: string; description?: string; children: ReactNode; testId?: string }) {
  return (
    <section className="flex flex-col gap-3" data-testid={testId}>
      <div>
        <h3 className="m-0 text-base font-semibold text-text-primary">{title}</h3>
        {description && <p className="m-0 mt-1 text-sm text-text-secondary">{description}</p>}
      </div>
      {children}
    </section>
  );
}

/** A checkbox with its label and a dimmer hint after it. */
export function SettingsCheckbox({ id, label, hint, checked, disabled, busy, describedBy, onChange }: { id: string; label: string; hint?: string; checked: boolean; disabled?: boolean; busy?: boolean; describedBy?: string; onChange: (checked: boolean) => void }) {
  return (
    <label htmlFor={id} className="flex items-center gap-2 text-sm text-text-primary">
      <input id={id} type="checkbox" checked={checked} disabled={disabled} aria-busy={busy || undefined} aria-describedby={describedBy} onChange={(e) => onChange(e.target.checked)} className="h-4 w-4 accent-[var(--primary)]" />
      <span>
        {label}
        {hint && <span className="ml-1 text-text-tertiary">{hint}</span>}
      </span>
    </label>
  );
}

/** A radio button with its label and a dimmer hint after it. */
export function SettingsRadio({ name, value, label, hint, checked, onChange }: { name: string; value: string; label: string; hint?: string; checked: boolean; onChange: (value: string) => void }) {
  const id = `${name}-${value}`;
  return (
    <label htmlFor={id} className="flex items-center gap-2 text-sm text-text-primary">
      <input id={id} type="radio" name={name} value={value} checked={checked} onChange={() => onChange(value)} className="h-4 w-4 accent-[var(--primary)]" />
      <span>
        {label}
        {hint && <span className="ml-1 text-text-tertiary">{hint}</span>}
      </span>
    </label>
  );
}
