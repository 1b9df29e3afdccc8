// Builds the tool harness page once for every view test file, with the page's own build
// configuration, and hands its folder to the tests.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { build } from "vite";
import type { TestProject } from "vitest/node";

declare module "vitest" {
  export interface ProvidedContext {
    toolHarness: string;
  }
}

export default async function setup(project: TestProject) {
  const ui = resolve(import.meta.dirname, "../../..");
  const folder = mkdtempSync(join(tmpdir(), "veltra-tools-"));
  await build({
    configFile: join(ui, "vite.config.ts"),
    root: ui,
    logLevel: "error",
    build: {
      outDir: folder,
      emptyOutDir: true,
      rolldownOptions: { input: join(ui, "tests/views/tools_harness.tsx") },
    },
  });
  project.provide("toolHarness", folder);
  return () => rmSync(folder, { recursive: true, force: true });
}
