// The core's commands of the account screen, typed: the allow-listed backend
// functions and the cancel of a pending browser sign-in. The page's one way
// to them; a failure rejects with the core's text unchanged.
import { invoke } from "../transport";

export type EdgeFunctionName = "delete-my-data" | "export-my-data" | "cancel-deletion";

export const accountDataClient = {
  /** The function's answer body as text. */
  invokeEdgeFunction: (functionName: EdgeFunctionName, method: "GET" | "POST", body: string | null) =>
    invoke<string>("invoke_edge_function", { functionName, method, body }),
  cancelOAuthSignIn: () => invoke<null>("cancel_oauth_sign_in"),
  /** The browser sign-in again as the signed-in user (confirms a deletion). */
  signInWithOAuth: (provider: string, expectedUserId: string) => invoke<unknown>("sign_in_with_oauth", { provider, expectedUserId }),
};
