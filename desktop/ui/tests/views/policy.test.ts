// The page under the program's content-security policy: only the hashed inline script runs,
// nothing is fetched, images come from the page or data addresses, inline styles apply.
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";
import { distFolder, launch, quietStartup, serve } from "./support/page";

let browser: Browser;
const dist = distFolder();
const pixel =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => browser?.close());

it("runs only the hashed script and blocks fetches and foreign images", async () => {
  const extra = [
    "<script>window.__hashless = true;</script>",
    `<img id="data" src="${pixel}">`,
    '<img id="foreign" src="http://images.example.test/a.png">',
    '<div id="styled" style="color: rgb(1, 2, 3)">стиль</div>',
  ].join("");
  const served = await serve(browser, dist, {
    prepare: quietStartup,
    html: (html) => html.replace("</body>", `${extra}</body>`),
  });
  const { page } = served;
  try {
    await expect.poll(() => page.locator(".veltra").count()).toBe(1);
    const found = await page.evaluate(async () => {
      const w = window as unknown as { __hashless?: boolean };
      let fetched: string;
      try {
        await fetch("/veltra.css");
        fetched = "fetched";
      } catch {
        fetched = "blocked";
      }
      const width = (id: string) => (document.getElementById(id) as HTMLImageElement).naturalWidth;
      return {
        hashless: w.__hashless === true,
        fetched,
        data: width("data"),
        foreign: width("foreign"),
        style: getComputedStyle(document.getElementById("styled")!).color,
      };
    });
    expect(found).toEqual({ hashless: false, fetched: "blocked", data: 1, foreign: 0, style: "rgb(1, 2, 3)" });
    // The policy stopped the image before it reached the network.
    expect(served.blocked).toEqual([]);
    expect(served.backend!.violations).toEqual([]);
  } finally {
    await served.context.close();
  }
});
