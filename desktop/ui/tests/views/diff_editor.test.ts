// The side-by-side editor in chromium, built from a small harness page with the page's own
// build configuration.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import type { Browser, Page } from "playwright-core";
import { build } from "vite";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { launch, serve, type Served } from "./support/page";

let browser: Browser;
let served: Served | null = null;
let harness: string;
const ui = resolve(import.meta.dirname, "../..");

beforeAll(async () => {
  harness = mkdtempSync(join(tmpdir(), "veltra-diff-"));
  await build({
    configFile: join(ui, "vite.config.ts"),
    root: ui,
    logLevel: "error",
    build: { outDir: harness, emptyOutDir: true, rolldownOptions: { input: join(ui, "tests/views/diff_harness.tsx") } },
  });
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
  rmSync(harness, { recursive: true, force: true });
});
afterEach(async () => {
  expect(served?.errors ?? []).toEqual([]);
  await served?.context.close();
  served = null;
});

async function open(scenario: string): Promise<Page> {
  served = await serve(browser, harness, { native: false, fragment: scenario });
  await served.page.locator(".cm-mergeView").waitFor({ timeout: 5_000 });
  return served.page;
}

const right = (page: Page) => page.locator(".cm-merge-b .cm-content");

describe("DiffEditor", () => {
  it("keeps every letter and the focus while the parent re-renders", async () => {
    const page = await open("edit");
    await right(page).locator(".cm-line").nth(1).click();
    await page.keyboard.press("End");
    await page.keyboard.type("XYZ");
    await expect.poll(() => page.locator("#reported").textContent()).toBe("alpha\nbetaXYZ\ngamma\n");
    expect(await page.locator("#renders").textContent()).toBe("3");
    expect(await page.evaluate(() => !!document.activeElement?.closest(".cm-merge-b"))).toBe(true);
    expect(await page.locator(".cm-merge-a .cm-content").getAttribute("contenteditable")).toBe("false");
  });

  it("reverts a chunk with its control and reports the whole text", async () => {
    const page = await open("edit");
    await right(page).locator(".cm-line").first().click();
    await page.keyboard.press("End");
    await page.keyboard.type("!");
    await expect.poll(() => page.locator("#reported").textContent()).toBe("alpha!\nbeta\ngamma\n");
    const revert = page.locator(".cm-merge-revert button");
    await expect.poll(() => revert.count()).toBe(1);
    await revert.click();
    await expect.poll(() => page.locator("#reported").textContent()).toBe("alpha\nbeta\ngamma\n");
    expect(await page.locator(".cm-changedLine").count()).toBe(0);
  });

  it("shows no chunk for equal texts and no revert control when comparing", async () => {
    const page = await open("equal");
    expect(await page.locator(".cm-changedLine, .cm-deletedChunk").count()).toBe(0);
    expect(await page.locator(".cm-merge-revert").count()).toBe(0);
    expect(await right(page).getAttribute("contenteditable")).toBe("false");
  });

  it("shows the whole right side as inserted against an empty original", async () => {
    const page = await open("empty");
    expect(await page.locator(".cm-merge-b .cm-changedLine").count()).toBe(2);
    expect(await page.locator(".cm-merge-b .cm-insertedLine").count()).toBeGreaterThanOrEqual(1);
  });
});
