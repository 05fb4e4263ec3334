import { describe, expect, it } from "vitest";
import { CoreError } from "../../app/platform/errors";
import { formErrorText, oauthFailure } from "./authMessages";
import { emailError, signInErrors, signUpErrors } from "./formRules";
import { purgeNoticeText } from "./teamBoardPurgeNotice";

describe("the forms' local rules", () => {
  it.each([
    ["", "Email is required"],
    ["   ", "Email is required"],
    ["  ann@example.com  ", null],
    ["ann smith@example.com", "Please enter a valid email address"],
    ["ann@example", "Please enter a valid email address"],
    ["ann@example.c", "Please enter a valid email address"],
    ["@example.com", "Please enter a valid email address"],
    ["ann.o'neil@example.com", "Please enter a valid email address"],
    ["a.b+tag@mail.example.co", null],
  ])("address %j → %j", (email, expected) => {
    expect(emailError(email)).toBe(expected);
  });

  it.each([
    ["Short1A", "Password must be at least 12 characters"],
    ["alllowercase12", "Password must contain at least one uppercase letter"],
    ["ALLUPPERCASE12", "Password must contain at least one lowercase letter"],
    ["NoDigitsHereAtAll", "Password must contain at least one number"],
    ["Ünïcödéletters1", "Password must contain at least one uppercase letter"],
    ["GoodPassword12", undefined],
  ])("sign-up password %j → %j; sign-in takes it unchanged", (password, expected) => {
    expect(signUpErrors("ann@example.com", password, password).password).toBe(expected);
    expect(signInErrors("ann@example.com", password)).toEqual({});
  });

  it("asks for a password and a matching confirmation", () => {
    expect(signInErrors("", "")).toEqual({ email: "Email is required", password: "Password is required" });
    expect(signUpErrors("ann@example.com", "", "")).toEqual({ password: "Password is required", confirmPassword: "Please confirm your password" });
    expect(signUpErrors("ann@example.com", "GoodPassword12", "GoodPassword13")).toEqual({ confirmPassword: "Passwords do not match" });
  });
});

describe("failure texts", () => {
  it.each([
    [undefined, ""],
    ["Invalid login credentials", "Invalid email or password"],
    ["error: INVALID_CREDENTIALS", "Invalid email or password"],
    ["Email not confirmed", "Please check your email to confirm your account"],
    ["Request rate limit reached", "Too many attempts. Please try again in a few minutes."],
    ["User already registered", "An account with this email already exists"],
    ["Email rate limit exceeded", "Too many attempts. Please try again later."],
    ["TypeError: fetch failed", "Connection error. Please check your internet and try again."],
    ["<b>Server</b> said <i>no</i>", "Server said no"],
    ["<p>Invalid login credentials</p>", "Invalid email or password"],
    ["x".repeat(200), "x".repeat(200)],
    ["x".repeat(250), `${"x".repeat(197)}...`],
  ])("form text %j → %j", (text, shown) => {
    expect(formErrorText(text)).toBe(shown);
  });

  it.each([
    ["OAUTH_CANCELLED: sign-in was cancelled", undefined],
    ["OAUTH_TIMEOUT: no sign-in callback within 300s", "Sign-in timed out. Please try again."],
    [
      "OAUTH_ACCOUNT_MISMATCH: signed in as a different account",
      "You signed in with a different account, so nothing was changed. Sign in again with the account you are using here.",
    ],
    ["OAUTH_PROVIDER_ERROR:access_denied:", "Sign-in was cancelled."],
    ["OAUTH_PROVIDER_ERROR:access_denied:user_banned", "This account has been suspended."],
    ["OAUTH_PROVIDER_ERROR:server_error:signup_disabled", "New sign-ups are currently disabled."],
    ["OAUTH_PROVIDER_ERROR:server_error:provider_email_needs_verification", "Please verify your email address with the provider, then try again."],
    ["OAUTH_PROVIDER_ERROR:server_error:email_address_not_authorized", "This email address is not allowed to sign in."],
    ["OAUTH_PROVIDER_ERROR:server_error:unexpected_failure", "Could not sign in with that provider. Please try again."],
    ["Failed to open the browser: no opener", "Failed to open the browser: no opener"],
  ])("browser sign-in failure %j → %j", (text, error) => {
    const failure = oauthFailure(new CoreError(text));
    expect(failure.success).toBe(false);
    expect(failure.error).toBe(error);
  });
});

describe("the notice of removed shared boards", () => {
  const SENTENCE = "Boards shared with you are only available while you are signed in.";
  it.each([
    [{ count: 1, boardNames: ["Mood"] }, "1 shared board was removed from this device.", `Mood. ${SENTENCE}`],
    [{ count: 3, boardNames: ["Mood", "Mood", "Untitled"] }, "3 shared boards were removed from this device.", `Mood, Mood, Untitled. ${SENTENCE}`],
    [{ count: 5, boardNames: ["A", "B", " ", "C", "D", "E"] }, "5 shared boards were removed from this device.", `A, B, C and 2 more. ${SENTENCE}`],
    [{ count: 2, boardNames: ["", "  "] }, "2 shared boards were removed from this device.", SENTENCE],
  ])("%j", (payload, title, description) => {
    expect(purgeNoticeText(payload)).toEqual({ title, description });
  });
});
