// Settings fixed when the page is built (see vite.config.ts).
declare const __PLIXTA_BACKEND_URL__: string;
declare const __PLIXTA_SUPPORT_EMAIL__: string;

/** The backend address built into the page; empty when the build has none. */
export const BUILT_IN_BACKEND_URL: string = __PLIXTA_BACKEND_URL__;
export const SUPPORT_EMAIL: string = __PLIXTA_SUPPORT_EMAIL__;
