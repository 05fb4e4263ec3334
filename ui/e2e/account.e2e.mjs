// End-to-end tests of the settings dialog's Account tab in Chromium against
// the real core and the local backend, signed in with a password: the data
// export downloaded as a file, the account's deletion scheduled after a
// wrong and then the right password, and the scheduled deletion cancelled.
// Run: node --test e2e/account.e2e.mjs
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { findBinary, invokeInPage, launchBrowser, openApp, startCore } from "./harness.mjs";
import { startLocalBackend } from "./cloud.mjs";

const skip = !findBinary() && "no plixta executable built";
const EMAIL = "ada@example.com";
const PASSWORD = "correct horse battery";
let backend;
let core;
let browser;
let userId;

before(async () => {
  if (skip) return;
  backend = await startLocalBackend();
  core = await startCore({ env: backend.env });
  browser = await launchBrowser();
  userId = (await backend.control("POST", "/users", { email: EMAIL, password: PASSWORD })).id;
});
after(async () => {
  await browser?.close();
  await core?.stop();
  await backend?.stop();
});

async function accountTab(page) {
  await page.getByTestId("sidebar-settings").click();
  const dialog = page.getByTestId("settings-dialog");
  await dialog.getByRole("tab", { name: "Account" }).click();
  return dialog;
}

const deletionRequested = async () => (await backend.control("GET", `/rows/user_profiles?select=deletion_requested_at&id=eq.${userId}`))[0].deletion_requested_at;

test("signed in: the export downloads, a deletion is scheduled with the password and then cancelled", { skip }, async () => {
  const page = await openApp(browser, core, { context: { acceptDownloads: true } });
  await page.getByTestId("sidebar").waitFor();
  const signedIn = await invokeInPage(page, "sign_in", { email: EMAIL, password: PASSWORD });
  assert.equal(signedIn.status, 200, signedIn.text);
  await page.reload();
  await page.getByTestId("sidebar").waitFor();

  const dialog = await accountTab(page);
  await dialog.getByText("Email address").waitFor();
  await dialog.getByRole("button", { name: "Change email on the web" }).waitFor();
  // The Sync tab comes with the signed-in state.
  await dialog.getByRole("tab", { name: "Sync" }).waitFor();

  const [download] = await Promise.all([page.waitForEvent("download"), dialog.getByRole("button", { name: "Export My Data" }).click()]);
  assert.equal(download.suggestedFilename(), `plixta-data-export-${new Date().toISOString().slice(0, 10)}.json`);
  const exported = JSON.parse(await readFile(await download.path(), "utf8"));
  assert.equal(typeof exported, "object");
  await page.getByText("Data export downloaded successfully").waitFor();
  // The backend allows one export a day: the second shows its refusal.
  await dialog.getByRole("button", { name: "Export My Data" }).click();
  await page.getByText("Rate limit exceeded. Please try again later.").waitFor();

  await dialog.getByRole("button", { name: "Delete My Account" }).click();
  const confirm = page.getByRole("dialog", { name: "Delete Your Account?" });
  const submit = confirm.getByRole("button", { name: "Delete My Account" });
  assert.equal(await submit.isDisabled(), true, "no password, no request");
  await confirm.getByPlaceholder("Your password").fill("wrong password");
  await submit.click();
  await confirm.getByRole("alert").getByText("Incorrect password.").waitFor();
  assert.equal(await confirm.getByPlaceholder("Your password").inputValue(), "wrong password");
  assert.equal(await deletionRequested(), null);

  await confirm.getByPlaceholder("Your password").fill(PASSWORD);
  await submit.click();
  await page.getByText("Account deletion scheduled. You have 30 days to cancel.").waitFor();
  await confirm.waitFor({ state: "detached" });
  await dialog.getByText("Account Deletion Scheduled").waitFor();
  await dialog.getByText("Your account is scheduled for deletion. You have 30 days to cancel.").waitFor();
  assert.notEqual(await deletionRequested(), null);

  await dialog.getByRole("button", { name: "Cancel Deletion" }).click();
  await page.getByText("Deletion request cancelled. Your data is safe.").waitFor();
  await dialog.getByRole("button", { name: "Delete My Account" }).waitFor();
  assert.equal(await deletionRequested(), null);

  // A fresh look at the tab reads the same state from the backend.
  await page.keyboard.press("Escape");
  const again = await accountTab(page);
  await again.getByRole("button", { name: "Delete My Account" }).waitFor();
  assert.equal(await again.getByText("Account Deletion Scheduled").count(), 0);
  await page.context().close();
});

test("signed out: the tab asks to sign in and offers no account actions", { skip }, async () => {
  const page = await openApp(browser, core);
  await page.getByTestId("sidebar").waitFor();
  const out = await invokeInPage(page, "sign_out");
  assert.equal(out.status, 200, out.text);
  // The page reads the sign-in status when it starts.
  await page.reload();
  await page.getByTestId("sidebar").waitFor();
  const dialog = await accountTab(page);
  await dialog.getByText("Sign in to manage your account data.").waitFor();
  assert.equal(await dialog.getByRole("button", { name: "Export My Data" }).count(), 0);
  assert.equal(await dialog.getByRole("tab", { name: "Sync" }).count(), 0);
  await page.context().close();
});
