// The "Help & Feedback" dialog: category, message (and for bugs the steps and
// the expectation), an optional e-mail, optional system facts with their
// preview, and the mail fallback when sending is not possible or failed.
// Nothing typed is lost by a failed send; closing discards the form.
import { useEffect, useRef, useState } from "react";
import { Check, Copy, Mail } from "lucide-react";
import { Dialog, DialogBody, DialogClose, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "@/app/design/Dialog";
import { Button } from "@/app/design/Button";
import { RadioGroup, RadioGroupItem, Switch } from "@/app/design/Controls";
import { SUPPORT_EMAIL } from "@/app/buildSettings";
import { buildReport, CATEGORY_LABELS, DEFAULT_VALUES, LIMITS, mailLink, validate, type FeedbackCategory, type FeedbackValues, type SystemInfo } from "./feedbackReport";
import { FeedbackSendError, type FeedbackFailureKind } from "@/app/platform/feedbackClient";

export interface FeedbackAdapter {
  send(report: unknown): Promise<void>;
  unavailableReason: string | null;
  currentUserEmail: string | null;
  copyText?: (text: string) => Promise<void>;
  openUrl?: (url: string) => Promise<void>;
  collectSystemInfo(): Promise<SystemInfo>;
}

type Stage = "form" | "sending" | "sent" | "failed";

const FAILURE_REASONS: Record<FeedbackFailureKind, string> = {
  offline: "We could not reach the server. Your message is still here, so you can email it instead:",
  "rate-limited": "That is a few reports in a short time, so the server asked us to wait. You can email it instead:",
  server: "Something went wrong on our side. Your message is still here, so you can email it instead:",
  rejected: "The server would not accept that report. You can email it instead:",
};

const PRODUCT_NAME = "Plixta";
const COPIED_MS = 2000;

function MailFallback({ reason, adapter, link }: { reason: string; adapter: FeedbackAdapter; link: () => string }) {
  const [copied, setCopied] = useState(false);
  const [copyFailed, setCopyFailed] = useState(false);
  const [openFailed, setOpenFailed] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  return (
    <div data-testid="feedback-mail-fallback" className="flex flex-col gap-2 rounded-md border border-border-light bg-surface-secondary p-3 text-sm">
      <p role="status">{reason}</p>
      <div className="flex flex-wrap items-center gap-2">
        <span className="select-all font-medium" data-testid="support-email">
          {SUPPORT_EMAIL}
        </span>
        {adapter.copyText && (
          <Button
            variant="secondary"
            size="sm"
            aria-label="Copy the support email address"
            icon={copied ? <Check size={14} aria-hidden="true" /> : <Copy size={14} aria-hidden="true" />}
            onClick={() =>
              adapter.copyText!(SUPPORT_EMAIL).then(
                () => {
                  setCopyFailed(false);
                  setCopied(true);
                },
                () => setCopyFailed(true),
              )
            }
          >
            {copied ? "Copied" : "Copy"}
          </Button>
        )}
        {adapter.openUrl && (
          <Button
            variant="secondary"
            size="sm"
            icon={<Mail size={14} aria-hidden="true" />}
            onClick={() => adapter.openUrl!(link()).then(() => setOpenFailed(false), () => setOpenFailed(true))}
          >
            Open in mail app
          </Button>
        )}
      </div>
      {copyFailed && <p role="alert" className="text-error">Could not copy automatically. Select the address above instead.</p>}
      {openFailed && <p role="alert" className="text-error">No mail app opened. Copy the address above and use whatever you normally send mail with.</p>}
    </div>
  );
}

export interface FeedbackFormProps {
  adapter: FeedbackAdapter;
  initialValues?: Partial<FeedbackValues>;
  onClose(): void;
}

export default function FeedbackForm({ adapter, initialValues, onClose }: FeedbackFormProps) {
  const [values, setValues] = useState<FeedbackValues>(() => {
    const start = { ...DEFAULT_VALUES, ...initialValues };
    if (adapter.currentUserEmail && start.email === "") start.email = adapter.currentUserEmail;
    return start;
  });
  const [stage, setStage] = useState<Stage>("form");
  const [failure, setFailure] = useState<FeedbackFailureKind | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [facts, setFacts] = useState<SystemInfo | null>(null);
  const sending = useRef(false);

  useEffect(() => {
    let live = true;
    adapter.collectSystemInfo().then(
      (collected) => live && setFacts(collected),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [adapter]);

  const set = <K extends keyof FeedbackValues>(key: K, value: FeedbackValues[K]) => setValues((v) => ({ ...v, [key]: value }));
  const unavailable = adapter.unavailableReason;
  const mail = () => mailLink(SUPPORT_EMAIL, PRODUCT_NAME, buildReport(values, facts));

  const submit = async () => {
    if (sending.current) return;
    const problem = validate(values);
    if (problem) return setError(problem);
    setError(null);
    sending.current = true;
    setStage("sending");
    try {
      await adapter.send(buildReport(values, facts));
      setStage("sent");
    } catch (failed) {
      setFailure(failed instanceof FeedbackSendError ? failed.kind : "offline");
      setStage("failed");
    } finally {
      sending.current = false;
    }
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent size="medium" aria-describedby={undefined} data-testid="feedback-dialog">
        <DialogHeader data-space-activates="">
          <DialogTitle>Help &amp; Feedback</DialogTitle>
          <DialogClose />
        </DialogHeader>
        {stage === "sent" ? (
          <>
            <DialogBody data-space-activates="">
              <p role="status">Thank you. Your message is on its way to our support inbox.</p>
            </DialogBody>
            <DialogFooter data-space-activates="">
              <Button variant="primary" onClick={onClose}>
                Close
              </Button>
            </DialogFooter>
          </>
        ) : (
          <>
            <DialogBody data-space-activates="" className="flex flex-col gap-4">
              {unavailable && <MailFallback reason={`${unavailable} You can email us instead:`} adapter={adapter} link={mail} />}
              <fieldset className="flex flex-col gap-2">
                <legend className="mb-2 text-sm font-medium">What is this about?</legend>
                <RadioGroup aria-label="What is this about?" orientation="horizontal" value={values.category} onValueChange={(v) => set("category", v as FeedbackCategory)} className="flex flex-wrap gap-4">
                  {(Object.keys(CATEGORY_LABELS) as FeedbackCategory[]).map((category) => (
                    <RadioGroupItem key={category} id={`feedback-category-${category}`} value={category}>
                      {CATEGORY_LABELS[category]}
                    </RadioGroupItem>
                  ))}
                </RadioGroup>
              </fieldset>
              <Field label="What happened?" id="feedback-message">
                <textarea id="feedback-message" rows={5} maxLength={LIMITS.message + 1000} aria-invalid={error !== null || undefined} value={values.message} onChange={(e) => set("message", e.target.value)} className={textArea} />
              </Field>
              {values.category === "bug" && (
                <>
                  <Field label="Steps to reproduce" id="feedback-steps">
                    <textarea id="feedback-steps" rows={3} maxLength={LIMITS.steps} value={values.stepsToReproduce} onChange={(e) => set("stepsToReproduce", e.target.value)} className={textArea} />
                  </Field>
                  <Field label="What did you expect?" id="feedback-expected">
                    <textarea id="feedback-expected" rows={2} maxLength={LIMITS.expected} value={values.expectedResult} onChange={(e) => set("expectedResult", e.target.value)} className={textArea} />
                  </Field>
                </>
              )}
              <Field label="Your email (optional)" id="feedback-email" hint="Leave it blank to report anonymously. We will not be able to reply.">
                <input id="feedback-email" type="email" maxLength={LIMITS.email} value={values.email} onChange={(e) => set("email", e.target.value)} className={textArea} />
              </Field>
              {values.email.trim() !== "" && (
                <label className="flex items-center gap-2 text-sm">
                  <Switch checked={values.mayContact} onCheckedChange={(on) => set("mayContact", on)} aria-label="You may contact me about this" />
                  You may contact me about this
                </label>
              )}
              <div className="flex flex-col gap-1">
                <label className="flex items-center gap-2 text-sm">
                  <Switch checked={values.includeSystemInfo} onCheckedChange={(on) => set("includeSystemInfo", on)} aria-label="Include system info" />
                  Include system info
                </label>
                <p className="text-xs text-text-secondary">Off by default. Never your board names, file paths or images.</p>
                <details className="text-xs">
                  <summary className="cursor-pointer text-text-secondary">See exactly what would be sent</summary>
                  <pre className="mt-2 overflow-auto rounded bg-surface-secondary p-2 font-mono" data-testid="feedback-preview">
                    {facts ? JSON.stringify(facts, null, 2) : "Nothing could be collected on this device."}
                  </pre>
                  <p className="mt-1 text-text-secondary">With this switch off, nothing above and nothing from your account is sent.</p>
                </details>
              </div>
              {error && (
                <p role="alert" className="text-sm text-error">
                  {error}
                </p>
              )}
              {stage === "failed" && failure && <MailFallback reason={FAILURE_REASONS[failure]} adapter={adapter} link={mail} />}
            </DialogBody>
            <DialogFooter data-space-activates="">
              <Button variant="secondary" onClick={onClose}>
                Cancel
              </Button>
              {!unavailable && (
                <Button variant="primary" disabled={stage === "sending"} aria-busy={stage === "sending" || undefined} onClick={() => void submit()}>
                  {stage === "sending" ? "Sending..." : stage === "failed" ? "Try again" : "Send"}
                </Button>
              )}
            </DialogFooter>
          </>
        )}
      </DialogContent>
    </Dialog>
  );
}

const textArea = "w-full rounded-md border border-border-control bg-canvas px-2 py-1.5 text-sm text-text-primary";

function Field({ label, id, hint, children }: { label: string; id: string; hint?: string; children: React.ReactNode }) {
  return (
    <div className="flex flex-col gap-1">
      <label htmlFor={id} className="text-sm font-medium">
        {label}
      </label>
      {children}
      {hint && <p className="text-xs text-text-secondary">{hint}</p>}
    </div>
  );
}
