import { afterEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { SignInDialog, type SignInOperations } from "./SignInDialog";
import type { AuthResult } from "./desktopAuth";

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((res) => {
    resolve = res;
  });
  return { promise, resolve };
}

function operations(overrides: Partial<SignInOperations> = {}): SignInOperations {
  return {
    signIn: vi.fn(async (): Promise<AuthResult> => ({ success: true })),
    signUp: vi.fn(async (): Promise<AuthResult> => ({ success: true })),
    resetPassword: vi.fn(async (): Promise<AuthResult> => ({ success: true })),
    signInWithOAuth: vi.fn(async (): Promise<AuthResult> => ({ success: true })),
    cancelOAuthSignIn: vi.fn(),
    cancelOAuthSignInOnLeave: vi.fn(),
    ...overrides,
  };
}

function open(auth: SignInOperations, initialTab: "signin" | "signup" = "signin") {
  const onOpenChange = vi.fn();
  const view = render(<SignInDialog open onOpenChange={onOpenChange} auth={auth} initialTab={initialTab} />);
  return { onOpenChange, ...view };
}

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const submit = async (name: string) => {
  await act(async () => {
    fireEvent.click(screen.getByRole("button", { name }));
  });
};

afterEach(() => vi.restoreAllMocks());

describe("the sign-in form", () => {
  it("checks locally first, sends the trimmed address, and shows a refusal through the text mapping", async () => {
    const auth = operations({ signIn: vi.fn(async (): Promise<AuthResult> => ({ success: false, error: "Invalid login credentials" })) });
    const { onOpenChange } = open(auth);
    expect(document.activeElement).toBe(screen.getByLabelText(/^Email/));
    await submit("Sign in");
    expect(screen.getByText("Email is required")).toBeTruthy();
    expect(screen.getByText("Password is required")).toBeTruthy();
    expect(auth.signIn).not.toHaveBeenCalled();

    type("Email *", "ann smith@example.com");
    expect(screen.queryByText("Email is required")).toBeNull();
    await submit("Sign in");
    expect(screen.getByText("Please enter a valid email address")).toBeTruthy();

    type("Email *", "  ann@example.com ");
    type("Password *", "no digits at all");
    await submit("Sign in");
    expect(auth.signIn).toHaveBeenCalledWith("ann@example.com", "no digits at all");
    expect(screen.getByRole("alert").textContent).toBe("Invalid email or password");
    expect(onOpenChange).not.toHaveBeenCalled();
  });

  it.each<[string, () => Promise<AuthResult>, string]>([
    ["a failure without a text", async () => ({ success: false }), "An error occurred"],
    ["an exception without a message", async () => Promise.reject(new Error("")), "An error occurred"],
    ["an exception with a tagged server text", async () => Promise.reject(new Error("<b>Request rate limit reached</b>")), "Too many attempts. Please try again in a few minutes."],
  ])("%s still shows a text above the fields", async (_name, signIn, shown) => {
    open(operations({ signIn: vi.fn(signIn) }));
    type("Email *", "ann@example.com");
    type("Password *", "secret");
    await submit("Sign in");
    expect(screen.getByRole("alert").textContent).toBe(shown);
    expect(screen.getByRole("button", { name: "Sign in" })).toBeTruthy();
  });

  it("shows the busy label while signing in and closes on success", async () => {
    const answer = deferred<AuthResult>();
    const { onOpenChange } = open(operations({ signIn: vi.fn(() => answer.promise) }));
    type("Email *", "ann@example.com");
    type("Password *", "secret");
    await submit("Sign in");
    expect(screen.getByRole("button", { name: "Signing in..." })).toBeTruthy();
    await act(async () => answer.resolve({ success: true }));
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });
});

describe("sign-up, confirmation and reset", () => {
  it("applies the password policy, then shows the confirmation view with the address", async () => {
    const auth = operations({ signUp: vi.fn(async (): Promise<AuthResult> => ({ success: true, requiresEmailConfirmation: true })) });
    open(auth, "signup");
    type("Email *", "ann@example.com");
    type("Password *", "NoDigitsHereAtAll");
    type("Confirm Password *", "NoDigitsHereAtAll");
    const requirements = screen.getByRole("list", { name: "Password requirements" });
    expect([...requirements.querySelectorAll("li")].map((li) => li.textContent)).toEqual([
      "✓ At least 12 characters",
      "✓ One uppercase letter",
      "✓ One lowercase letter",
      "• One number",
    ]);
    await submit("Sign up");
    expect(screen.getByText("Password must contain at least one number")).toBeTruthy();
    expect(auth.signUp).not.toHaveBeenCalled();

    type("Password *", "GoodPassword12");
    await submit("Sign up");
    expect(screen.getByText("Passwords do not match")).toBeTruthy();
    type("Confirm Password *", "GoodPassword12");
    await submit("Sign up");
    expect(screen.getByRole("heading", { name: "Confirm your email" })).toBeTruthy();
    expect(screen.getByText("ann@example.com").tagName).toBe("STRONG");
    fireEvent.click(screen.getByRole("button", { name: "Back to sign in" }));
    expect(screen.getByRole("tab", { name: "Sign In", selected: true })).toBeTruthy();
  });

  it("sends the reset mail and says where; a close by Escape returns to the first view", async () => {
    const auth = operations();
    const { onOpenChange } = open(auth);
    fireEvent.click(screen.getByRole("button", { name: "Forgot password?" }));
    expect(screen.getByRole("heading", { name: "Reset your password" })).toBeTruthy();
    type("Email *", " ann@example.com");
    await submit("Send reset link");
    expect(auth.resetPassword).toHaveBeenCalledWith("ann@example.com");
    expect(screen.getByText("Check your email")).toBeTruthy();
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    expect(onOpenChange).toHaveBeenCalledWith(false);
    expect(screen.getByRole("heading", { name: "Sign in to sync" })).toBeTruthy();
  });
});

describe("the Google button", () => {
  it("waits with a cancel; a new attempt right after a cancel ignores the first one's late result", async () => {
    const first = deferred<AuthResult>();
    const second = deferred<AuthResult>();
    const signInWithOAuth = vi.fn().mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    const auth = operations({ signInWithOAuth });
    const { onOpenChange } = open(auth);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Continue with Google" })));
    expect(screen.getByRole("status").textContent).toContain("Finish signing in with Google in your browser…");
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Cancel" }));

    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Cancel" })));
    expect(auth.cancelOAuthSignIn).toHaveBeenCalledTimes(1);
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Continue with Google" }));

    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Continue with Google" })));
    await act(async () => first.resolve({ success: false, error: "late failure" }));
    expect(screen.queryByText("late failure")).toBeNull();
    expect(screen.getByRole("status")).toBeTruthy();

    await act(async () => second.resolve({ success: false, error: "Sign-in timed out. Please try again." }));
    expect(screen.getByRole("alert").textContent).toBe("Sign-in timed out. Please try again.");
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Continue with Google" }));
    expect(onOpenChange).not.toHaveBeenCalled();
  });

  it("a dialog that goes away while a sign-in waits cancels it", async () => {
    const auth = operations({ signInWithOAuth: vi.fn(() => new Promise<AuthResult>(() => undefined)) });
    const { rerender } = open(auth);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Continue with Google" })));
    rerender(<SignInDialog open={false} onOpenChange={vi.fn()} auth={auth} />);
    expect(auth.cancelOAuthSignIn).toHaveBeenCalledTimes(1);
  });

  it("a page that goes away while a sign-in waits cancels it as it leaves, and only then", async () => {
    const auth = operations({ signInWithOAuth: vi.fn(() => new Promise<AuthResult>(() => undefined)) });
    open(auth);
    fireEvent(window, new Event("pagehide"));
    expect(auth.cancelOAuthSignInOnLeave).not.toHaveBeenCalled();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Continue with Google" })));
    fireEvent(window, new Event("beforeunload"));
    fireEvent(window, new Event("pagehide"));
    expect(auth.cancelOAuthSignInOnLeave).toHaveBeenCalledTimes(1);
    expect(auth.cancelOAuthSignIn).not.toHaveBeenCalled();
  });
});
