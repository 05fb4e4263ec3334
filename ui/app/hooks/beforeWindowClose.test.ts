import { describe, expect, it } from "vitest";
import { registerBeforeWindowClose } from "./beforeWindowClose";

describe("work before the window closes", () => {
  it("answers only after every registered task has settled, a failing one included", async () => {
    const done: string[] = [];
    let finishSave: () => void = () => undefined;
    const releases = [
      registerBeforeWindowClose(() => new Promise<void>((resolve) => (finishSave = () => { done.push("save"); resolve(); }))),
      registerBeforeWindowClose(() => { throw new Error("storage refused"); }),
      registerBeforeWindowClose(() => Promise.reject(new Error("save failed"))),
      registerBeforeWindowClose(() => { done.push("draft"); }),
    ];
    let answered = false;
    const closing = window.__PLIXTA_BEFORE_CLOSE__!().then(() => { answered = true; });
    await Promise.resolve();
    await Promise.resolve();
    expect(done).toEqual(["draft"]);
    expect(answered).toBe(false);
    finishSave();
    await closing;
    expect(done).toEqual(["draft", "save"]);
    releases.forEach((release) => release());
  });

  it("runs nothing that was released", async () => {
    let runs = 0;
    registerBeforeWindowClose(() => { runs += 1; })();
    await window.__PLIXTA_BEFORE_CLOSE__!();
    expect(runs).toBe(0);
  });
});
