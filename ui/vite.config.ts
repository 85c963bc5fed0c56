/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from "vite";
import tailwindcss from "@tailwindcss/vite";

// The script is served as pure ASCII: WebKit then keeps its source at one byte per character, and
// the script engine reads it, and every function it compiles later from it, faster than a source of
// two-byte characters. esbuild writes strings and names with escapes (charset "ascii"); the few
// characters it leaves as they are stand in regular expressions, where \uXXXX means the same.
const asciiScript: Plugin = {
  name: "ascii-script",
  apply: "build",
  generateBundle(_options, bundle) {
    for (const file of Object.values(bundle)) {
      if (file.type !== "chunk") continue;
      file.code = file.code.replace(/[^\x00-\x7f]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, "0")}`);
    }
  },
};

// The build is embedded into the program and served from its own scheme: one script, one style
// sheet, no inline code (the content security policy allows none).
export default defineConfig({
  plugins: [tailwindcss(), asciiScript],
  esbuild: { jsx: "automatic", charset: "ascii" },
  build: {
    target: "es2022",
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
  // Logic tests run in Node; component tests ask for jsdom in their first line.
  test: { environment: "node" },
});
