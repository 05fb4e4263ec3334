// End-to-end test of the feedback form in Chromium against the real core:
// this build has no backend address, so the form says so, offers the support
// address and a prepared mail, and keeps what was typed.
// Run: node --test e2e/feedback.e2e.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { openPage, withCoreAndBrowser } from "./boardPage.mjs";

const app = withCoreAndBrowser();

test("without a backend the form offers the mail fallback", { skip: app.skip }, async () => {
  const { page, errors } = await openPage(app, { viewport: { width: 1280, height: 800 } });
  await page.getByTestId("sidebar-footer").getByRole("button", { name: "Help & Feedback" }).click();
  const dialog = page.getByRole("dialog", { name: "Help & Feedback" });
  await dialog.waitFor();
  const fallback = dialog.getByTestId("feedback-mail-fallback");
  assert.match(await fallback.innerText(), /This build has no cloud endpoint configured, so the form cannot send\. You can email us instead:/);
  assert.equal(await dialog.getByRole("button", { name: "Send" }).count(), 0);
  assert.equal(await dialog.getByRole("radio", { name: "Question" }).getAttribute("aria-checked"), "true");

  await dialog.getByRole("radio", { name: "Bug" }).click();
  await dialog.getByLabel("What happened?").fill("The board <3 went blank -> twice");
  await dialog.getByLabel("Steps to reproduce").fill("open it");
  // The test host opens no mail program: the form says so and keeps the text.
  await fallback.getByRole("button", { name: "Open in mail app" }).click();
  await dialog.getByText("No mail app opened. Copy the address above and use whatever you normally send mail with.").waitFor();
  assert.equal(await dialog.getByLabel("What happened?").inputValue(), "The board <3 went blank -> twice");

  // The preview shows what would be sent.
  await dialog.getByText("See exactly what would be sent").click();
  const preview = JSON.parse(await dialog.getByTestId("feedback-preview").innerText());
  assert.equal(preview.platform, "desktop");
  assert.equal(preview.boardCount, 0);

  await dialog.getByRole("button", { name: "Cancel" }).click();
  await dialog.waitFor({ state: "detached" });
  assert.deepEqual(errors, []);
  await page.context().close();
});
