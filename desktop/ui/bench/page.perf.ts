// Page benchmarks in chromium, run from bench/page.sh (never part of the test suite):
//   - the time from a key press in the comparison panel to the next painted frame, with a
//     256 KiB file open and a full chat shown, beside the bare merge view on the same file
//     (goal: at most twice the bare editor);
//   - the page's work per piece while a 1 MB answer streams one piece every 17 ms: the
//     piece's delivery, the render and the layout it causes (goal: 95th percentile under
//     8.5 ms, half the interval).
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import type { Browser, Page } from "playwright-core";
import { build } from "vite";
import { afterAll, beforeAll, expect, it } from "vitest";
import { fail } from "../tests/views/support/backend";
import { account, modelChoice, searchQuote } from "../tests/views/support/builders";
import { distFolder, launch, quietStartup, serve } from "../tests/views/support/page";

const ui = resolve(import.meta.dirname, "..");
const KEYS = Number(process.env.BENCH_KEYS ?? 120);
const PIECE = Number(process.env.BENCH_PIECE ?? 1024);
let browser: Browser;
let harness: string;

beforeAll(async () => {
  harness = mkdtempSync(join(tmpdir(), "veltra-bench-"));
  await build({
    configFile: join(ui, "vite.config.ts"),
    root: ui,
    logLevel: "error",
    build: { outDir: harness, emptyOutDir: true, rolldownOptions: { input: join(ui, "bench/merge_harness.tsx") } },
  });
  browser = await launch();
}, 120_000);
afterAll(async () => {
  await browser?.close();
  rmSync(harness, { recursive: true, force: true });
});

// A source-like file of about 256 KiB: 4,000 lines of 64 characters.
const FILE =
  Array.from({ length: 4096 }, (_, i) =>
    `  const value${String(i).padStart(5, "0")} = compute(${i}, "${"x".repeat(24)}");`.slice(0, 63),
  ).join("\n") + "\n";

const percentile = (values: number[], p: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};
const summary = (values: number[]) =>
  `median ${percentile(values, 50).toFixed(2)} ms, p95 ${percentile(values, 95).toFixed(2)} ms (${values.length})`;

// Installed in the page: each key's time from its keydown to the frame painted after it.
async function timeKeys(page: Page, editor: string): Promise<number[]> {
  await page.evaluate(() => {
    const w = window as unknown as { __keyTimes: number[] };
    w.__keyTimes = [];
    document.addEventListener(
      "keydown",
      () => {
        const start = performance.now();
        requestAnimationFrame(() => setTimeout(() => w.__keyTimes.push(performance.now() - start), 0));
      },
      true,
    );
  });
  await page.locator(editor).locator(".cm-line").nth(3).click();
  await page.keyboard.press("End");
  for (let i = 0; i < KEYS; i++) {
    await page.keyboard.press(i % 10 === 9 ? "Backspace" : "KeyA");
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 5))));
  }
  return page.evaluate(() => (window as unknown as { __keyTimes: number[] }).__keyTimes.slice(5));
}

it("keystrokes in the comparison panel beside the bare merge view", async () => {
  const bare = await serve(browser, harness, { native: false });
  await bare.page.evaluate((text) => {
    (window as Window & { __benchText?: string }).__benchText = text;
    (window as unknown as { __benchStart(): void }).__benchStart();
  }, FILE);
  const bareTimes = await timeKeys(bare.page, ".cm-merge-b");
  await bare.context.close();

  const chat = (i: number) => `Ответ ${i}: ` + "текст ответа с https://example.org/a и ещё немного слов. ".repeat(40);
  const app = await serve(browser, distFolder(), {
    prepare: (backend) =>
      quietStartup(backend)
        .on("account", account({ daily_requests_used: 0, limits: null }))
        .on("model_choices", [modelChoice("m")])
        .on("search_quote", searchQuote())
        .on("ask", (args) => ({
          text: chat((args.messages as unknown[]).length),
          usage: { tokens_in: 1, tokens_out: 1, charged_kopecks: 0, balance_kopecks: 0 },
          truncated: false,
        }))
        .on("open_workspace", { path: "/bench/p", label: "p", files: ["big.ts"], branch: null, remembered: true })
        .on("task_snapshot", null)
        .on("read_file", { hash: "h", text: FILE })
        .on("close_workspace", fail("x"))
        .onDialog(() => "/bench/p"),
  });
  const { page } = app;
  await page.getByLabel("Модель").waitFor();
  await expect.poll(() => page.getByLabel("Модель").isEnabled()).toBe(true);
  await page.getByRole("button", { name: "Открыть папку" }).click();
  await page.locator(".sidebar-project.active").waitFor();
  await page.getByLabel("Режим работы", { exact: true }).count();
  await page.getByText("Доступ · Правки проекта").click();
  await page.getByLabel("Режим работы").selectOption("chat");
  for (let i = 0; i < 10; i++) {
    await page.getByLabel("Текст задачи").fill(`Вопрос ${i} ` + "подробности ".repeat(50));
    await page.getByLabel("Текст задачи").press("Enter");
    await expect.poll(() => page.locator("article.message").count(), { timeout: 10_000 }).toBe(2 * (i + 1));
  }
  await page.getByText("Файлы проекта").click();
  await page.getByRole("button", { name: "big.ts" }).click();
  await page.locator(".cm-merge-b").waitFor();
  const appTimes = await timeKeys(page, ".cm-merge-b");
  await app.context.close();

  const ratio = percentile(appTimes, 50) / percentile(bareTimes, 50);
  console.log(`bare merge view:   ${summary(bareTimes)}`);
  console.log(`comparison panel:  ${summary(appTimes)} (20 messages shown)`);
  console.log(`ratio of medians:  ${ratio.toFixed(2)} (goal ≤ 2)`);
}, 300_000);

it("a 1 MB answer streamed one piece every 17 ms", async () => {
  let streamArg: unknown = null;
  const served = await serve(browser, distFolder(), {
    prepare: (backend) =>
      quietStartup(backend)
        .on("account", account({ daily_requests_used: 0, limits: null }))
        .on("ask", (args) => {
          streamArg = args.stream;
          return new Promise(() => {});
        }),
  });
  const { page } = served;
  await expect.poll(() => page.getByLabel("Модель").isEnabled()).toBe(true);
  await page.getByLabel("Текст задачи").fill("Длинный ответ");
  await page.getByLabel("Текст задачи").press("Enter");
  await expect.poll(() => streamArg !== null).toBe(true);
  const id = (streamArg as { __orvane_channel__: number }).__orvane_channel__;
  const times = await page.evaluate(
    async ({ id, piece }) => {
      const mock = (window as unknown as { __MOCK__: { deliver(id: number, m: unknown): void } }).__MOCK__;
      const line = "строка ответа модели с кодом `x = 1` и ссылкой https://example.org/\n";
      const chunk = line.repeat(Math.ceil(piece / line.length)).slice(0, piece);
      const pieces = Math.ceil((1024 * 1024) / piece);
      const spent: number[] = [];
      // The page's work for a piece: the channel's handler, the render it schedules (a task
      // queued before ours) and the layout that follows, read here by forcing it.
      const channel = new MessageChannel();
      const afterRender = () =>
        new Promise<void>((done) => {
          channel.port1.onmessage = () => done();
          channel.port2.postMessage(null);
        });
      const messages = document.querySelector(".messages")!;
      for (let i = 0; i < pieces; i++) {
        const start = performance.now();
        mock.deliver(id, chunk);
        await afterRender();
        void messages.scrollHeight;
        spent.push(performance.now() - start);
        const rest = 17 - (performance.now() - start);
        if (rest > 0) await new Promise((done) => setTimeout(done, rest));
      }
      return spent;
    },
    { id, piece: PIECE },
  );
  await served.context.close();
  console.log(`stream pieces of ${PIECE} bytes: ${summary(times)} (goal: p95 < 8.5 ms)`);
}, 600_000);
