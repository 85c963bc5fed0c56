/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import tailwindcss from "@tailwindcss/vite";

// The build is embedded into the program and served from its own scheme: one script, one style
// sheet, no inline code (the content security policy allows none).
export default defineConfig({
  plugins: [tailwindcss()],
  esbuild: { jsx: "automatic" },
  build: {
    target: "es2022",
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
  // Logic tests run in Node; component tests ask for jsdom in their first line.
  test: { environment: "node" },
});
