import { describe, expect, it } from "vitest";
import { createDesktopStorageAdapter } from "./desktopStorageAdapter";
import { boardsClient } from "../core/boards";

const OWN = "11111111-1111-4111-8111-111111111111";
const OTHER = "22222222-2222-4222-8222-222222222222";

function adapterWith(shared: () => Promise<unknown>, boards: () => Promise<unknown> = async () => [{ id: OWN, name: "Mine" }]) {
  return createDesktopStorageAdapter({ ...boardsClient, sharedWithMe: shared, listBoards: boards as typeof boardsClient.listBoards });
}

describe("board access level", () => {
  it.each([
    ["a shared row with edit access", async () => [{ boardId: OTHER, accessLevel: "edit" }], OTHER, "editor"],
    ["a shared row with view access", async () => [{ boardId: OTHER, accessLevel: "view" }], OTHER, "viewer"],
    ["no shared row", async () => [], OWN, "owner"],
    ["an unreadable share list, own board", async () => Promise.reject("offline"), OWN, "owner"],
    ["an unreadable share list, unknown board", async () => Promise.reject("offline"), OTHER, "viewer"],
  ])("%s", async (_label, shared, boardId, expected) => {
    await expect(adapterWith(shared).getBoardAccessLevel(boardId)).resolves.toBe(expected);
  });

  it("fails closed when neither list can be read", async () => {
    const adapter = adapterWith(
      async () => Promise.reject("offline"),
      async () => Promise.reject("disk"),
    );
    await expect(adapter.getBoardAccessLevel(OWN)).resolves.toBe("viewer");
  });
});
