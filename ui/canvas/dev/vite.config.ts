// Builds the canvas test page into canvas/dev/dist for end-to-end tests and benchmarks.
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";

export default defineConfig({
  root: fileURLToPath(new URL(".", import.meta.url)),
  base: "./",
  plugins: [react()],
  resolve: { alias: { "@": fileURLToPath(new URL("../..", import.meta.url)) } },
  build: { outDir: "dist", emptyOutDir: true, target: "es2022" },
});
