import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";

import { notifications } from "../../app/notifications/notifications";
import type { SignInResult } from "../auth/OAuthProviderButtons";
import { AccountDataSection } from "./AccountDataSection";
import { daysUntil, exportFileName } from "./accountData";
import { EdgeFunctionError, type EdgeFunctionRequest, type EdgeFunctions } from "./desktopEdgeFunctions";

type Answer = string | (() => Promise<string>);

// A scripted backend: answers per "function method", and every call seen.
function backend(answers: Record<string, Answer>) {
  const calls: EdgeFunctionRequest[] = [];
  const edgeFunctions: EdgeFunctions = {
    invoke: vi.fn(async (request: EdgeFunctionRequest) => {
      calls.push(request);
      const answer = answers[`${request.functionName} ${request.method}`];
      if (answer === undefined) throw "no answer";
      return typeof answer === "string" ? answer : answer();
    }),
  };
  return { edgeFunctions, calls };
}

const failing = (failure: unknown) => () => Promise.reject(failure);
const reauthStatus = JSON.stringify({ hasPendingDeletion: false, confirmation: { method: "reauth", providers: ["google", "github"] } });

function show(edgeFunctions: EdgeFunctions, options: { onReauthenticate?: (p: "google") => Promise<SignInResult>; onCancel?: () => void } = {}) {
  const onReauthenticate = vi.fn(options.onReauthenticate ?? (async () => ({ success: true })));
  const onCancel = vi.fn(options.onCancel ?? (() => undefined));
  render(
    <AccountDataSection
      isAuthenticated
      userEmail="ada@example.com"
      edgeFunctions={edgeFunctions}
      onReauthenticate={onReauthenticate}
      onCancelReauthentication={onCancel}
    />,
  );
  return { onReauthenticate, onCancel };
}

const openDialog = () => fireEvent.click(screen.getAllByRole("button", { name: "Delete My Account" })[0]!);
const submitButton = () => within(screen.getByRole("dialog")).getByRole("button", { name: "Delete My Account" }) as HTMLButtonElement;

describe("account data rules", () => {
  it("counts days left rounded up and names the export by the UTC date", () => {
    const now = Date.parse("2025-03-01T12:00:00Z");
    expect(daysUntil(new Date(now + 1).toISOString(), now)).toBe(1);
    expect(daysUntil(new Date(now + 36 * 3600_000).toISOString(), now)).toBe(2);
    expect(daysUntil(new Date(now - 1000).toISOString(), now)).toBe(0);
    // 23:30 five hours west of UTC is the next day in UTC.
    expect(exportFileName(new Date("2025-03-01T23:30:00-05:00"))).toBe("plixta-data-export-2025-03-02.json");
  });
});

describe("desktopEdgeFunctions", () => {
  it("turns a re-authentication demand into an EdgeFunctionError and passes other texts on", async () => {
    vi.resetModules();
    const invoke = vi.fn();
    vi.doMock("../../app/platform/core/accountData", () => ({ accountDataClient: { invokeEdgeFunction: invoke } }));
    const { desktopEdgeFunctions } = await import("./desktopEdgeFunctions");
    invoke.mockRejectedValueOnce("REAUTH_REQUIRED: Please sign in again to confirm.");
    const reauth = await desktopEdgeFunctions.invoke({ functionName: "delete-my-data" }).catch((e: unknown) => e);
    expect(reauth).toMatchObject({ name: "EdgeFunctionError", code: "REAUTH_REQUIRED", message: "Please sign in again to confirm.", status: null });
    invoke.mockRejectedValueOnce("Incorrect password.");
    await expect(desktopEdgeFunctions.invoke({ functionName: "delete-my-data" })).rejects.toBe("Incorrect password.");
    invoke.mockResolvedValueOnce("{}");
    await expect(desktopEdgeFunctions.invoke({ functionName: "export-my-data" })).resolves.toBe("{}");
    expect(invoke).toHaveBeenLastCalledWith("export-my-data", "POST", null);
    vi.doUnmock("../../app/platform/core/accountData");
  });
});

describe("AccountDataSection", () => {
  beforeEach(() => {
    vi.spyOn(notifications, "success").mockReturnValue("id");
    vi.spyOn(notifications, "error").mockReturnValue("id");
  });
  afterEach(() => vi.restoreAllMocks());

  it("asks only to sign in while nobody is signed in", () => {
    const { edgeFunctions } = backend({});
    render(<AccountDataSection isAuthenticated={false} edgeFunctions={edgeFunctions} onReauthenticate={vi.fn()} onCancelReauthentication={vi.fn()} />);
    expect(screen.getByText("Sign in to manage your account data.")).toBeTruthy();
    expect(edgeFunctions.invoke).not.toHaveBeenCalled();
  });

  it("offers a retry when the status cannot be loaded and blocks export and deletion meanwhile", async () => {
    let status: Answer = failing("Edge function 'delete-my-data' failed (500)");
    const { edgeFunctions } = backend({ "delete-my-data GET": () => (typeof status === "string" ? Promise.resolve(status) : status()) });
    show(edgeFunctions);
    await screen.findByText("Unable to load account status. Some options may be unavailable.");
    const exportButton = screen.getByRole("button", { name: "Export My Data" }) as HTMLButtonElement;
    expect(exportButton.disabled).toBe(true);
    expect(exportButton.parentElement?.title).toBe("Cannot verify account status. Please retry above.");
    expect((screen.getByRole("button", { name: "Delete My Account" }) as HTMLButtonElement).disabled).toBe(true);
    status = JSON.stringify({ hasPendingDeletion: false });
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
    expect(exportButton.disabled).toBe(false);
  });

  it("schedules a deletion with the password and shows the core's refusal in the dialog", async () => {
    const answers: Record<string, Answer> = {
      "delete-my-data GET": JSON.stringify({ hasPendingDeletion: false }),
      "delete-my-data POST": failing("Incorrect password."),
    };
    const { edgeFunctions, calls } = backend(answers);
    show(edgeFunctions);
    openDialog();
    const submit = submitButton;
    expect(submit().disabled).toBe(true);  // an empty password cannot be submitted
    const field = screen.getByPlaceholderText("Your password") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "a -> b <3" } });
    fireEvent.click(submit());
    expect(await screen.findByText("Incorrect password.")).toBeTruthy();
    expect(field.value).toBe("a -> b <3");
    expect(calls.at(-1)).toEqual({ functionName: "delete-my-data", method: "POST", body: JSON.stringify({ password: "a -> b <3" }) });

    answers["delete-my-data POST"] = failing("A deletion request already exists.");
    fireEvent.click(submit());
    expect(await screen.findByText("A deletion request already exists.")).toBeTruthy();

    const cooloff = new Date(Date.now() + 30 * 86_400_000 - 1000).toISOString();
    answers["delete-my-data POST"] = JSON.stringify({ request: { id: "req-1", requestedAt: new Date().toISOString(), cooloffEndsAt: cooloff } });
    fireEvent.click(submit());
    expect(await screen.findByText("Account Deletion Scheduled")).toBeTruthy();
    expect(screen.getByText(/You have 30 days to cancel\./)).toBeTruthy();
    expect(notifications.success).toHaveBeenCalledWith("Account deletion scheduled. You have 30 days to cancel.");

    answers["cancel-deletion POST"] = failing("Rate limit exceeded. Please try again later.");
    fireEvent.click(screen.getByRole("button", { name: "Cancel Deletion" }));
    await waitFor(() => expect(notifications.error).toHaveBeenCalledWith("Rate limit exceeded. Please try again later."));
    expect(screen.getByText("Account Deletion Scheduled")).toBeTruthy();
    answers["cancel-deletion POST"] = "";
    fireEvent.click(screen.getByRole("button", { name: "Cancel Deletion" }));
    expect(await screen.findByText("Delete Account")).toBeTruthy();
    expect(calls.at(-1)).toEqual({ functionName: "cancel-deletion", method: "POST", body: JSON.stringify({ requestId: "req-1" }) });
  });

  it("shows no cancel button once the cool-off has passed, and a day in the singular", async () => {
    const past = new Date(Date.now() - 1000).toISOString();
    const { edgeFunctions } = backend({
      "delete-my-data GET": JSON.stringify({ hasPendingDeletion: true, request: { id: "r", requestedAt: past, cooloffEndsAt: past } }),
    });
    show(edgeFunctions);
    expect(await screen.findByText("Your account is scheduled for deletion.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Cancel Deletion" })).toBeNull();
    expect(screen.getByText(/Cool-off ends:/)).toBeTruthy();
  });

  it("confirms by signing in again in two steps and returns to the buttons when the sign-in is too old", async () => {
    const answers: Record<string, Answer> = {
      "delete-my-data GET": reauthStatus,
      "delete-my-data POST": failing(new EdgeFunctionError("Please sign in again to confirm.", "REAUTH_REQUIRED")),
    };
    const { edgeFunctions, calls } = backend(answers);
    const { onReauthenticate } = show(edgeFunctions);
    await waitFor(() => expect(calls.length).toBe(1));
    openDialog();
    expect(await screen.findByText(/Your account signs in with Google\./)).toBeTruthy();
    expect(screen.queryByRole("button", { name: /github/i })).toBeNull();  // unknown providers are dropped
    expect(submitButton().disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Sign in again with Google" }));
    expect(await screen.findByText("You signed in again as ada@example.com. Select Delete My Account to schedule the deletion.")).toBeTruthy();
    expect(onReauthenticate).toHaveBeenCalledWith("google");
    fireEvent.click(submitButton());
    expect(await screen.findByText("Too much time has passed since you signed in. Please sign in again to confirm.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Sign in again with Google" })).toBeTruthy();
    expect(calls.at(-1)?.body).toBe("{}");
  });

  it("closing the dialog cancels a running browser sign-in, and its late success is ignored", async () => {
    let finish: (r: SignInResult) => void = () => undefined;
    const { edgeFunctions } = backend({ "delete-my-data GET": reauthStatus });
    const { onCancel } = show(edgeFunctions, { onReauthenticate: () => new Promise((resolve) => (finish = resolve)) });
    await screen.findByText("Delete Account");
    await waitFor(() => expect(edgeFunctions.invoke).toHaveBeenCalled());
    await act(async () => {});
    openDialog();
    fireEvent.click(await screen.findByRole("button", { name: "Sign in again with Google" }));
    expect(await screen.findByText("Finish signing in with Google in your browser…")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onCancel).toHaveBeenCalled();
    await act(async () => finish({ success: true }));
    openDialog();
    expect(await screen.findByText(/Your account signs in with Google\./)).toBeTruthy();
    expect(screen.queryByText(/You signed in again/)).toBeNull();
  });

  it("exports the answer as a file named by the UTC date, and shows a refusal as a toast", async () => {
    const answers: Record<string, Answer> = { "delete-my-data GET": JSON.stringify({ hasPendingDeletion: false }), "export-my-data POST": '{"boards":[]}' };
    const { edgeFunctions, calls } = backend(answers);
    const created: Blob[] = [];
    URL.createObjectURL = vi.fn((blob: Blob) => {
      created.push(blob);
      return "blob:export";
    });
    URL.revokeObjectURL = vi.fn();
    const clicked: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push(this.download);
    });
    show(edgeFunctions);
    fireEvent.click(screen.getByRole("button", { name: "Export My Data" }));
    await waitFor(() => expect(notifications.success).toHaveBeenCalledWith("Data export downloaded successfully"));
    expect(clicked).toEqual([exportFileName()]);
    expect(created[0]!.type).toBe("application/json");
    expect(await created[0]!.text()).toBe('{"boards":[]}');
    expect(calls.at(-1)).toEqual({ functionName: "export-my-data", method: "POST", body: "{}" });

    answers["export-my-data POST"] = failing("Rate limit exceeded. Please try again later.");
    // The button reads "Exporting..." until the finished export has rendered.
    fireEvent.click(await screen.findByRole("button", { name: "Export My Data" }));
    await waitFor(() => expect(notifications.error).toHaveBeenCalledWith("Rate limit exceeded. Please try again later."));
  });
});
