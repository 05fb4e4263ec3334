// The feedback report: the form's values, their checks, the JSON body sent
// (keys in a fixed order, absent ones left out), the system facts, and the
// mail link offered when sending is not possible (at most 1800 characters).
import type { SystemInfo } from "@/app/platform/adapters/feedbackAdapter";

export type { SystemInfo };
export type FeedbackCategory = "bug" | "feature" | "question" | "other";

export const CATEGORY_LABELS: Record<FeedbackCategory, string> = { bug: "Bug", feature: "Feature request", question: "Question", other: "Other" };

export const LIMITS = { message: 4000, steps: 2000, expected: 2000, email: 254 } as const;

export interface FeedbackValues {
  category: FeedbackCategory;
  message: string;
  stepsToReproduce: string;
  expectedResult: string;
  email: string;
  mayContact: boolean;
  includeSystemInfo: boolean;
}

export const DEFAULT_VALUES: FeedbackValues = {
  category: "question",
  message: "",
  stepsToReproduce: "",
  expectedResult: "",
  email: "",
  mayContact: true,
  includeSystemInfo: false,
};

export interface FeedbackReport {
  category: FeedbackCategory;
  message: string;
  website: "";
  stepsToReproduce?: string;
  expectedResult?: string;
  email?: string;
  mayContact?: true;
  systemInfo?: SystemInfo;
}

export const VALIDATION = {
  empty: "Please tell us what happened before sending.",
  tooLong: "That message is too long. Please keep it under 4000 characters.",
  badEmail: "That email address does not look right. Fix it, or clear it to report anonymously.",
} as const;

// A run of characters, an at sign, a run, a dot and a run; no run holds a blank or an at sign.
const EMAIL_SHAPE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

const codePoints = (text: string) => [...text].length;

/** The first problem with the values, or null when they may be sent. */
export function validate(values: FeedbackValues): string | null {
  const message = values.message.trim();
  if (message === "") return VALIDATION.empty;
  if (codePoints(message) > LIMITS.message) return VALIDATION.tooLong;
  const email = values.email.trim();
  if (email !== "" && !EMAIL_SHAPE.test(email)) return VALIDATION.badEmail;
  return null;
}

export function buildReport(values: FeedbackValues, systemInfo: SystemInfo | null): FeedbackReport {
  const report: FeedbackReport = { category: values.category, message: values.message.trim(), website: "" };
  if (values.category === "bug") {
    const steps = values.stepsToReproduce.trim();
    const expected = values.expectedResult.trim();
    if (steps !== "") report.stepsToReproduce = steps;
    if (expected !== "") report.expectedResult = expected;
  }
  const email = values.email.trim();
  if (email !== "" && values.mayContact) {
    report.email = email.toLowerCase();
    report.mayContact = true;
  }
  if (values.includeSystemInfo && systemInfo) report.systemInfo = systemInfo;
  return report;
}

export const MAX_MAIL_LINK = 1800;
export const TRUNCATION_NOTE = "\n\n[...trimmed to fit your mail app. Paste the rest from the form.]";

export function mailBody(report: FeedbackReport): string {
  const parts = [report.message];
  if (report.stepsToReproduce) parts.push(`Steps to reproduce:\n${report.stepsToReproduce}`);
  if (report.expectedResult) parts.push(`What I expected:\n${report.expectedResult}`);
  if (report.systemInfo) parts.push(Object.entries(report.systemInfo).map(([key, value]) => `${key}: ${String(value)}`).join("\n"));
  return parts.filter((part) => part !== "").join("\n\n");
}

function link(address: string, subject: string, body: string): string {
  const query = new URLSearchParams();
  if (subject.trim() !== "") query.set("subject", subject.trim());
  if (body.trim() !== "") query.set("body", body.trim());
  const text = query.toString().replace(/\+/g, "%20");
  return text === "" ? `mailto:${address}` : `mailto:${address}?${text}`;
}

/** The mail link, cut to at most 1800 characters by shortening the body (in characters) with a note. */
export function mailLink(address: string, productName: string, report: FeedbackReport): string {
  const subject = `${productName} ${CATEGORY_LABELS[report.category]}`;
  const body = mailBody(report);
  const full = link(address, subject, body);
  if (full.length <= MAX_MAIL_LINK || body.trim() === "") return full;
  if (link(address, subject, TRUNCATION_NOTE).length > MAX_MAIL_LINK) return link(address, subject, "");
  const chars = [...body];
  let low = 0;
  let high = chars.length;
  while (low < high) {
    const mid = Math.ceil((low + high) / 2);
    if (link(address, subject, chars.slice(0, mid).join("") + TRUNCATION_NOTE).length <= MAX_MAIL_LINK) low = mid;
    else high = mid - 1;
  }
  return link(address, subject, chars.slice(0, low).join("") + TRUNCATION_NOTE);
}
