import { describe, expect, it } from "vitest";
import { createErrorMapper, errorMessageOr, getErrorCode, getErrorMessage, matchCoreErrorCode, stripCoreErrorCode } from "./errors";

describe("reading thrown values", () => {
  it.each([
    ["a text", "Board not found: x", "Board not found: x"],
    ["an error", new Error("boom"), "boom"],
    ["an error-like object", { name: "X", message: "m" }, "m"],
    ["an object with an error text", { error: "from server" }, "from server"],
    ["a number", 42, "An unknown error occurred"],
    ["null", null, "An unknown error occurred"],
  ])("getErrorMessage of %s", (_label, value, expected) => {
    expect(getErrorMessage(value)).toBe(expected);
  });

  it("errorMessageOr and getErrorCode take only what the value really carries", () => {
    expect(errorMessageOr(new Error(""), "fallback")).toBe("fallback");
    expect(errorMessageOr("text", "fallback")).toBe("fallback");
    expect(errorMessageOr(new Error("m"), "fallback")).toBe("m");
    expect(getErrorCode({ code: "E1" })).toBe("E1");
    expect(getErrorCode({ code: 5 })).toBeUndefined();
  });

  it("maps by code first, then by the server message, else the fallback", () => {
    const map = createErrorMapper(
      [
        { code: "invalid_credentials", copy: "Wrong e-mail or password." },
        { serverMessage: "Email not confirmed", copy: "Confirm your e-mail first." },
        { code: "no_copy" },
      ],
      "Something went wrong.",
    );
    expect(map({ code: "invalid_credentials", message: "x" })).toBe("Wrong e-mail or password.");
    expect(map("Email not confirmed")).toBe("Confirm your e-mail first.");
    expect(map({ code: "no_copy" })).toBe("Something went wrong.");
    expect(map(7)).toBe("Something went wrong.");
  });

  it.each([
    ["REAUTH_REQUIRED: sign in again", "REAUTH_REQUIRED", "sign in again"],
    ["OAUTH_CANCELLED", "OAUTH_CANCELLED", ""],
    ["OAUTH_TIMEOUTS: no", undefined, "OAUTH_TIMEOUTS: no"],
    ["Failed: REAUTH_REQUIRED: x", undefined, "Failed: REAUTH_REQUIRED: x"],
  ])("recognises the core's codes only as a prefix: %s", (text, code, rest) => {
    expect(matchCoreErrorCode(text)).toBe(code);
    expect(stripCoreErrorCode(text)).toBe(rest);
  });
});
