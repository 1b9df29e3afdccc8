// One chromium for the tests of a file and a fresh page per test; after each test the mock
// back end must have seen nothing unscripted and the page must have thrown nothing.
import type { Browser } from "playwright-core";
import { afterAll, afterEach, beforeAll, expect } from "vitest";
import { distFolder, launch, serve, type Served, type ServeOptions } from "./page";

export function pageSession(dist = distFolder()) {
  let browser: Browser | null = null;
  let current: Served | null = null;
  beforeAll(async () => {
    browser = await launch();
  });
  afterAll(async () => browser?.close());
  afterEach(async () => {
    const served = current;
    current = null;
    try {
      expect(served?.backend?.violations ?? []).toEqual([]);
      expect(served?.errors ?? []).toEqual([]);
    } finally {
      await served?.context.close();
    }
  });
  return {
    open: async (options: ServeOptions = {}) => (current = await serve(browser!, dist, options)),
  };
}
