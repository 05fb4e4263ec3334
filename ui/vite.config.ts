import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { fileURLToPath } from "node:url";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  // Settings of the build: the backend address the page itself uses (the same
  // default as the core's) and the support address of the feedback form.
  define: {
    __PLIXTA_BACKEND_URL__: JSON.stringify(process.env.PLIXTA_DEFAULT_BACKEND_URL ?? ""),
    __PLIXTA_SUPPORT_EMAIL__: JSON.stringify(process.env.PLIXTA_SUPPORT_EMAIL ?? "support@plixta.app"),
  },
  resolve: { alias: { "@": fileURLToPath(new URL(".", import.meta.url)) } },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    sourcemap: false,
    chunkSizeWarningLimit: 1500,
  },
  test: {
    environment: "jsdom",
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["node_modules/**", "dist/**", "e2e/**"],
    setupFiles: ["./vitest.setup.ts"],
  },
});
