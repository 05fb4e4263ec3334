// The account screen's way to the backend functions: through the core, which
// adds the user's token. A re-authentication demand ("REAUTH_REQUIRED: …")
// becomes an EdgeFunctionError with that code; every other failure is passed
// on as the core's text.
import { accountDataClient, type EdgeFunctionName } from "../../app/platform/core/accountData";
import { getErrorMessage } from "../../app/platform/errors";

export class EdgeFunctionError extends Error {
  readonly code: string;
  readonly status: number | null;

  constructor(message: string, code: string, status: number | null = null) {
    super(message);
    this.name = "EdgeFunctionError";
    this.code = code;
    this.status = status;
  }
}

export interface EdgeFunctionRequest {
  functionName: EdgeFunctionName;
  method?: "GET" | "POST";
  body?: string | null;
}

export interface EdgeFunctions {
  invoke(request: EdgeFunctionRequest): Promise<string>;
}

const REAUTH_PREFIX = "REAUTH_REQUIRED:";

export const desktopEdgeFunctions: EdgeFunctions = {
  async invoke({ functionName, method = "POST", body = null }) {
    try {
      return await accountDataClient.invokeEdgeFunction(functionName, method, body);
    } catch (error) {
      const text = getErrorMessage(error, "");
      if (text.startsWith(REAUTH_PREFIX)) {
        throw new EdgeFunctionError(text.slice(REAUTH_PREFIX.length).trim(), "REAUTH_REQUIRED");
      }
      throw typeof error === "string" ? error : text || error;
    }
  },
};
