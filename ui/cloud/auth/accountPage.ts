// The web app's account page, opened in the default browser: a build setting,
// by default the deployment's web app.
export const ACCOUNT_PAGE_URL: string = (import.meta.env.VITE_PLIXTA_WEB_ACCOUNT_URL as string | undefined) ?? "https://app.plixta.app/account";
