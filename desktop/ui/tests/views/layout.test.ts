// Where the page's regions land in a window of the default size (1280 x 820), measured in
// chromium: the usage line in the composer's column, the navigator's rows clear of its edges
// and evenly filled, the quick menu's entries on one line each, the welcome centred only
// while no side panel shows, and the command help scrolling beyond 8rem.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { workspace } from "./support/builders";
import { answer, send, signedIn, usage, whenReady } from "./support/chat";
import { pageSession } from "./support/session";

const session = pageSession();

interface Box {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

const boxes = (page: Page, selector: string): Promise<Box[]> =>
  page.locator(selector).evaluateAll((elements) =>
    elements.map((element) => {
      const { left, right, top, bottom } = element.getBoundingClientRect();
      return { left, right, top, bottom };
    }),
  );
const box = async (page: Page, selector: string) => (await boxes(page, selector))[0];

// Buttons grouped into the lines a wrapping row laid them out on.
function lines(buttons: Box[]): Box[][] {
  const byTop = new Map<number, Box[]>();
  for (const b of buttons) byTop.set(Math.round(b.top), [...(byTop.get(Math.round(b.top)) ?? []), b]);
  return [...byTop.values()];
}

describe("layout at the default window size", () => {
  it("puts the usage line under the composer in its column and keeps the navigator's rows even", async () => {
    const served = await session.open({
      prepare: (backend) =>
        signedIn(backend)
          .on("ask", answer("Ответ", { usage: usage(12, 34) }))
          .on("open_workspace", (args) => workspace(args.path as string))
          .on("task_snapshot", null),
    });
    const { page, backend } = served;
    await whenReady(page);
    backend!.onDialog(() => "/home/u/site");
    await page.getByRole("button", { name: "Открыть папку" }).click();
    await page.getByText("Доступ ·").click();
    await page.getByLabel("Режим работы").selectOption("chat");
    await send(page, "Вопрос");
    await expect.poll(() => page.locator(".usage").textContent()).toBe("Вход 12 · Выход 34");

    const area = await box(page, ".compose-area");
    const line = await box(page, ".usage");
    expect(Math.abs(line.left - area.left)).toBeLessThan(1);
    expect(Math.abs(line.right - area.right)).toBeLessThan(1);
    expect(line.top).toBeGreaterThanOrEqual((await box(page, ".composer")).bottom);
    expect(line.bottom).toBeLessThanOrEqual(820);

    const navigator = await box(page, ".navigator");
    const rows = [
      ...(await boxes(page, ".sidebar-project")),
      ...(await boxes(page, ".sidebar-chat")),
      ...(await boxes(page, ".project-actions button")),
    ];
    expect(rows.length).toBe(5);
    for (const row of rows) {
      expect(row.left).toBeGreaterThanOrEqual(navigator.left + 8);
      expect(row.right).toBeLessThanOrEqual(navigator.right - 8);
    }
    // The current chat spans its row rather than hugging its text.
    const [project] = await boxes(page, ".sidebar-project");
    const [chat] = await boxes(page, ".sidebar-chat");
    expect(chat.right - chat.left).toBeCloseTo(project.right - project.left, 0);
    // The project tools wrap into lines that each run from the same left to the same right edge.
    const tools = lines(await boxes(page, ".project-actions button"));
    const starts = tools.map((l) => Math.min(...l.map((b) => b.left)));
    const ends = tools.map((l) => Math.max(...l.map((b) => b.right)));
    expect(Math.max(...starts) - Math.min(...starts)).toBeLessThan(1);
    expect(Math.max(...ends) - Math.min(...ends)).toBeLessThan(1);
  });

  it("shows every quick-menu entry on one line", async () => {
    const served = await session.open({ prepare: (backend) => signedIn(backend) });
    const { page } = served;
    await whenReady(page);
    await page.getByLabel("Действия и примеры").click();
    const entries = await boxes(page, ".quick-menu .context-options button");
    expect(entries.length).toBeGreaterThanOrEqual(5);
    const heights = entries.map((b) => Math.round(b.bottom - b.top));
    expect(new Set(heights).size).toBe(1);
  });

  it("centres the welcome only while no side panel shows, and scrolls a long command help", async () => {
    const served = await session.open({ prepare: (backend) => signedIn(backend) });
    const { page } = served;
    await whenReady(page);
    const messages = await box(page, ".messages");
    const centred = await box(page, ".welcome");
    const middle = (b: Box) => (b.top + b.bottom) / 2;
    expect(Math.abs(middle(centred) - middle(messages))).toBeLessThan(60);

    await page.getByText("Инструменты").click();
    await page.getByRole("button", { name: "Источники MCP" }).click();
    await page.locator(".workspace > aside.inspector").waitFor();
    const beside = await box(page, ".messages");
    const top = await box(page, ".welcome");
    expect(top.top - beside.top).toBeLessThan(30);

    await page.getByLabel("Настройки запроса").click();
    await page.getByText("Команды и примеры").click();
    const list = page.locator(".chat-help ul");
    const sizes = await list.evaluate((element) => ({
      height: element.getBoundingClientRect().height,
      scrolled: element.scrollHeight,
      rem: parseFloat(getComputedStyle(document.documentElement).fontSize),
    }));
    expect(sizes.height).toBeLessThanOrEqual(8 * sizes.rem + 0.5);
    expect(sizes.scrolled).toBeGreaterThan(sizes.height);
  });
});
