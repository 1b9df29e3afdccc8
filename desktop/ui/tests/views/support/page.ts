// Debian's chromium through playwright-core: one browser per test file, a fresh context per
// test, the built page served under a stand-in origin with the policy the program sends.
import { existsSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { fail, MockBackend } from "./backend";
import { modelChoice, searchQuote } from "./builders";

export const ORIGIN = "http://veltra.test";
const CHROMIUM = process.env.VELTRA_CHROMIUM ?? "/usr/bin/chromium";

// The built page: the CMake build passes its folder; `npm run build` leaves one in dist/.
export function distFolder(): string {
  const folder = resolve(process.env.VELTRA_DIST ?? join(import.meta.dirname, "../../../dist"));
  if (!existsSync(join(folder, "index.html")))
    throw new Error(`no built page in ${folder}: run the build first (npm run build)`);
  return folder;
}

export async function launch(): Promise<Browser> {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
  });
}

export interface Served {
  context: BrowserContext;
  page: Page;
  backend: MockBackend | null;
  errors: string[];
  blocked: string[];
}

export interface ServeOptions {
  native?: boolean; // install the mock bridge (default true)
  width?: number;
  height?: number;
  clock?: boolean; // a paused fake clock, installed before the page loads
  html?: (html: string) => string; // change the served page (policy checks)
  colorScheme?: "light" | "dark";
  prepare?: (backend: MockBackend) => void;
  fragment?: string; // the address's fragment, for pages that read it at load
}

// Serves `dist` and opens index.html. Requests outside the page's own files are refused and
// counted in `blocked` (the policy should stop them before they get here).
export async function serve(browser: Browser, dist: string, options: ServeOptions = {}): Promise<Served> {
  const context = await browser.newContext({
    viewport: { width: options.width ?? 1280, height: options.height ?? 820 },
    colorScheme: options.colorScheme ?? "light",
  });
  const page = await context.newPage();
  const errors: string[] = [];
  const blocked: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  const policy = readFileSync(join(dist, "content-security-policy.txt"), "utf8").trim();
  await context.route("**/*", async (route) => {
    const url = new URL(route.request().url());
    const file = url.pathname === "/" ? "index.html" : url.pathname.slice(1);
    const path = join(dist, file);
    if (url.origin !== ORIGIN || !["index.html", "veltra.css"].includes(file) || !existsSync(path)) {
      blocked.push(route.request().url());
      return route.abort();
    }
    let body = readFileSync(path, "utf8");
    if (file === "index.html" && options.html) body = options.html(body);
    await route.fulfill({
      status: 200,
      contentType: file.endsWith(".css") ? "text/css" : "text/html",
      headers: { "Content-Security-Policy": policy },
      body,
    });
  });
  let backend: MockBackend | null = null;
  if (options.native !== false) {
    backend = new MockBackend(dist);
    options.prepare?.(backend);
    await backend.attach(page);
  }
  // The fake clock stands still: only the test's runFor moves it, however loaded the machine.
  if (options.clock) {
    const start = new Date("2026-06-01T09:00:00Z");
    await page.clock.install({ time: start });
    await page.clock.pauseAt(new Date(start.getTime() + 1000));
  }
  await page.goto(`${ORIGIN}/index.html${options.fragment ? `#${options.fragment}` : ""}`);
  return { context, page, backend, errors, blocked };
}

// The usual start-up answers: nothing to offer, no projects, signed out; once signed in, a
// catalogue of two models and a quote without web search.
export function quietStartup(backend: MockBackend): MockBackend {
  return backend
    .on("model_choices", [modelChoice("m-fast", "Быстрая"), modelChoice("m-deep", "Глубокая", "Отвечает дольше")])
    .on("search_quote", searchQuote())
    .on("check_veltra_update", { current: "0.1.13", available: null })
    .on("recent_workspaces", [])
    .on("terminal_available", false)
    .on("voice_typing_available", true)
    .on("account", fail("Ключ устройства не найден"));
}

// One round trip to the page: answers already sent to it have been taken in by then (the
// page's messages are ordered). Timers are no use for this while the fake clock stands still.
export async function settle(page: Page): Promise<void> {
  await page.evaluate(() => 0);
}
