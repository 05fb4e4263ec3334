// The core's commands of the account screen, typed: the allow-listed backend
// functions (the browser sign-in and its cancel are in `auth.ts`). The page's
// one way to them; a failure rejects with the core's text unchanged.
import { invoke } from "../transport";

export type EdgeFunctionName = "delete-my-data" | "export-my-data" | "cancel-deletion";

export const accountDataClient = {
  /** The function's answer body as text. */
  invokeEdgeFunction: (functionName: EdgeFunctionName, method: "GET" | "POST", body: string | null) =>
    invoke<string>("invoke_edge_function", { functionName, method, body }),
};
