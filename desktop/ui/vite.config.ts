// Builds the page as the desktop program embeds it: one classic inline script in the markup
// shell, the stylesheet beside it, brotli copies of both, the script's CSP hash and the
// command contract that the back end's table is checked against.
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { brotliCompressSync, constants as zlib } from "node:zlib";
import react from "@vitejs/plugin-react";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";
import { contentSecurityPolicy } from "./csp.ts";
import { contract } from "./src/bridge/commands.ts";

const here = import.meta.dirname;

// The release site of the product settings: CMake passes its value; a build started by hand
// reads the default from the top-level CMakeLists.txt.
function releaseSite(): string {
  if (process.env.VELTRA_RELEASE_SITE) return process.env.VELTRA_RELEASE_SITE;
  const lists = readFileSync(resolve(here, "../../CMakeLists.txt"), "utf8");
  const found = /set\(ORVANE_RELEASE_SITE "([^"]+)"/.exec(lists);
  if (!found) throw new Error("ORVANE_RELEASE_SITE not found in CMakeLists.txt");
  return found[1];
}
const stylesheet = resolve(here, "src/veltra.css");
const entry = resolve(here, "src/main.tsx");

// The markup shell around the views; `script` is the element that starts them.
export function shell(script: string): string {
  return [
    "<!DOCTYPE html>",
    '<html lang="ru">',
    "<head>",
    '<meta charset="UTF-8">',
    '<meta name="viewport" content="width=device-width, initial-scale=1">',
    '<meta name="color-scheme" content="light dark">',
    "<title>Orvane Veltra</title>",
    "</head>",
    "<body>",
    '<div id="root"><p role="status">Загружаем Veltra…</p></div>',
    '<link rel="stylesheet" href="./veltra.css">',
    script,
    "</body>",
    "</html>",
    "",
  ].join("\n");
}

// An inline script ends at the first "</script" whatever the JavaScript around it means, so
// the bundle's own occurrences (React writes one into a string) are escaped; inside strings,
// templates and regular expressions "<\/" reads the same as "</".
export function inlineScriptText(code: string): string {
  const text = code.replace(/<\/(script)/gi, "<\\/$1");
  // "<!--" followed by "<script" switches the HTML parser into a state where the script ends
  // elsewhere; no bundle of ours should carry it, so fail loudly rather than ship a broken page.
  if (text.includes("<!--")) throw new Error('the page bundle contains "<!--"');
  return text;
}

// The CSP source that allows exactly this inline script.
export function scriptHash(text: string): string {
  return `'sha256-${createHash("sha256").update(text, "utf8").digest("base64")}'`;
}

const brotli = (text: string) =>
  brotliCompressSync(Buffer.from(text, "utf8"), {
    params: { [zlib.BROTLI_PARAM_QUALITY]: 11, [zlib.BROTLI_PARAM_SIZE_HINT]: Buffer.byteLength(text) },
  });

function veltraPage(): Plugin {
  return {
    name: "veltra-page",
    // `npm run dev`: the same shell with Vite's module script, for a plain browser.
    configureServer(server) {
      server.middlewares.use(async (request, response, next) => {
        const path = (request.url ?? "/").split("?")[0];
        if (path === "/veltra.css") {
          response.setHeader("Content-Type", "text/css");
          response.end(readFileSync(stylesheet));
          return;
        }
        if (path !== "/" && path !== "/index.html") return next();
        const html = await server.transformIndexHtml(
          path,
          shell('<script type="module" src="/src/main.tsx"></script>'),
        );
        response.setHeader("Content-Type", "text/html");
        response.end(html);
      });
    },
    generateBundle(_options, bundle) {
      const chunks = Object.values(bundle).filter((item) => item.type === "chunk");
      if (chunks.length !== 1) throw new Error(`expected one script chunk, got ${chunks.length}`);
      const [chunk] = chunks;
      delete bundle[chunk.fileName];
      for (const item of Object.values(bundle)) {
        if (item.type === "asset") throw new Error(`unexpected asset ${item.fileName}`);
      }
      const script = inlineScriptText(chunk.code);
      const html = shell(`<script>${script}</script>`);
      const css = readFileSync(stylesheet, "utf8");
      const emit = (fileName: string, source: string | Uint8Array) =>
        this.emitFile({ type: "asset", fileName, source });
      emit("index.html", html);
      emit("veltra.css", css);
      emit("index.html.br", brotli(html));
      emit("veltra.css.br", brotli(css));
      emit("script-hash.txt", scriptHash(script));
      emit("content-security-policy.txt", contentSecurityPolicy(scriptHash(script)));
      emit("commands.json", JSON.stringify(contract(), null, 2) + "\n");
    },
  };
}

export default defineConfig({
  plugins: [react(), veltraPage()],
  define: { __RELEASE_SITE__: JSON.stringify(releaseSite()) },
  server: { host: "127.0.0.1", port: 1420, strictPort: true },
  build: {
    target: "es2022",
    modulePreload: false,
    copyPublicDir: false,
    reportCompressedSize: false,
    rolldownOptions: {
      input: entry,
      output: { format: "iife", entryFileNames: "veltra.js", codeSplitting: false },
    },
  },
  test: {
    // Views share one chromium per file; two files at a time keep the machine usable.
    maxWorkers: 2,
    projects: [
      { extends: true, test: { name: "unit", environment: "node", include: ["src/**/*.test.ts"] } },
      {
        extends: true,
        test: {
          name: "views",
          environment: "node",
          include: ["tests/views/**/*.test.ts"],
          globalSetup: ["tests/views/support/harness_setup.ts"],
          testTimeout: 60_000,
          hookTimeout: 120_000,
          // A poll waits for the page to get there; on a loaded machine that takes longer than
          // vitest's default second without anything being wrong.
          expect: { poll: { timeout: 15_000 } },
        },
      },
      // Benchmarks (bench/page.sh), never part of the suite.
      {
        extends: true,
        test: {
          name: "perf",
          environment: "node",
          include: ["bench/**/*.perf.ts"],
          testTimeout: 600_000,
          hookTimeout: 120_000,
        },
      },
    ],
  },
});
