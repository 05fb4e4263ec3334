// Sends a feedback report straight to the backend function `submit-feedback`:
// a POST with only a JSON content type and no credentials. The answer must
// confirm with `success` true; every failure says what kind it was.
export type FeedbackFailureKind = "offline" | "rate-limited" | "server" | "rejected";

export class FeedbackSendError extends Error {
  readonly kind: FeedbackFailureKind;
  readonly status: number | null;
  constructor(kind: FeedbackFailureKind, message: string, status: number | null = null) {
    super(message);
    this.name = "FeedbackSendError";
    this.kind = kind;
    this.status = status;
  }
}

export const NOT_CONFIRMED = "The server did not confirm your report was received.";

/** The function's address: the backend address without surrounding blanks or trailing slashes. */
export function feedbackUrl(backendAddress: string): string {
  return `${backendAddress.trim().replace(/\/+$/, "")}/functions/v1/submit-feedback`;
}

function parse(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

export async function sendFeedback(backendAddress: string, report: unknown, fetchImpl: typeof fetch = fetch): Promise<void> {
  let response: Response;
  try {
    response = await fetchImpl(feedbackUrl(backendAddress), {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(report),
      credentials: "omit",
    });
  } catch (error) {
    const message = error instanceof Error && error.message ? error.message : "Could not reach the server";
    throw new FeedbackSendError("offline", message);
  }
  const body = parse(await response.text().catch(() => ""));
  const { status } = response;
  if (status < 200 || status > 299) {
    const text = isObject(body) && typeof body.error === "string" && body.error !== "" ? body.error : `Request failed (${status})`;
    const kind: FeedbackFailureKind = status === 429 ? "rate-limited" : status >= 500 ? "server" : "rejected";
    throw new FeedbackSendError(kind, text, status);
  }
  if (!isObject(body) || body.success !== true) throw new FeedbackSendError("server", NOT_CONFIRMED, status);
}
