// Start-up, native mode and the layout of the page around the views.
import { describe, expect, it } from "vitest";
import { fail } from "./support/backend";
import { account, recent, updateCheck, searchQuote } from "./support/builders";
import { quietStartup, type Served } from "./support/page";
import { pageSession } from "./support/session";

const session = pageSession();

describe("outside the desktop program", () => {
  it("renders, calls nothing and keeps the back-end controls disabled", async () => {
    const served = await session.open({ native: false });
    const { page } = served;
    await expect.poll(() => page.locator(".veltra").count()).toBe(1);
    expect(await page.getByRole("button", { name: "Войти" }).isDisabled()).toBe(true);
    await page.getByText("Инструменты").click();
    expect(await page.getByRole("button", { name: "Проверить обновления" }).isDisabled()).toBe(true);
    expect(served.blocked).toEqual([]);
  });
});

describe("start-up", () => {
  it("makes its calls in order and shows what they answer", async () => {
    const served = await session.open({
      prepare: (backend) =>
        backend
          .on("check_veltra_update", updateCheck("0.2.0"))
          .on("recent_workspaces", recent("/home/u/site"))
          .on("terminal_available", false)
          .on("voice_typing_available", true)
          .on("account", account({ daily_requests_used: 12 }))
          .on("model_choices", [])
          .on("search_quote", searchQuote()),
    });
    const { page, backend } = served;
    await expect.poll(() => backend!.calls.length).toBe(7);
    expect(backend!.names()).toEqual([
      "check_veltra_update",
      "recent_workspaces",
      "terminal_available",
      "voice_typing_available",
      "account",
      // signed in: the catalogue and the quote for the initial settings
      "model_choices",
      "search_quote",
    ]);
    expect(backend!.calls.slice(0, 6).every((call) => Object.keys(call.args).length === 0)).toBe(true);
    expect(backend!.calls[6].args).toEqual({ role: "coder", model: null, webSearch: false });
    await expect.poll(() => page.getByLabel("Суточный лимит запросов").textContent()).toBe("Сегодня 12 из 100");
    expect(await page.getByRole("status").filter({ hasText: "Доступна версия 0.2.0" }).count()).toBe(1);
    expect(await page.getByRole("button", { name: "Войти" }).count()).toBe(0);
  });

  it("fails silently", async () => {
    const served = await session.open({
      prepare: (backend) => {
        for (const name of [
          "check_veltra_update",
          "recent_workspaces",
          "terminal_available",
          "voice_typing_available",
          "account",
        ])
          backend.on(name, fail(`сбой ${name}`));
      },
    });
    const { page, backend } = served;
    await expect.poll(() => backend!.calls.length).toBe(5);
    expect(await page.getByRole("alert").count()).toBe(0);
    expect(await page.getByRole("status").count()).toBe(0);
    expect(await page.getByRole("button", { name: "Войти" }).isEnabled()).toBe(true);
  });
});

describe("layout", () => {
  const columns = (served: Served) =>
    served.page.evaluate(() =>
      ["navigator", "conversation", "inspector"].map((name) => {
        const box = document.querySelector(`.workspace > .${name}`)?.getBoundingClientRect();
        return box ? { x: Math.round(box.x), y: Math.round(box.y), width: Math.round(box.width) } : null;
      }),
    );

  it.each([
    [1280, 243, 410],
    [820, 160, 230],
  ])("keeps three columns at %i px", async (width, sidebar, inspector) => {
    const served = await session.open({ width, prepare: quietStartup });
    await served.page.getByText("Инструменты").click();
    await served.page.getByRole("button", { name: "Сравнение" }).click();
    const [nav, main, side] = await columns(served);
    expect(nav!.width).toBe(sidebar);
    expect(side!.width).toBe(inspector);
    expect(nav!.width + main!.width + side!.width).toBe(width);
    expect(await served.page.locator(".workspace").getAttribute("class")).toBe("workspace has-inspector has-navigator");
  });

  it("stacks the regions at 640 px and hides the navigator on request", async () => {
    const served = await session.open({ width: 640, prepare: quietStartup });
    const { page } = served;
    await page.getByText("Инструменты").click();
    await page.getByRole("button", { name: "Сравнение" }).click();
    const [nav, main, side] = await columns(served);
    expect([nav!.width, main!.width, side!.width]).toEqual([640, 640, 640]);
    expect(nav!.y).toBeLessThan(main!.y);
    expect(main!.y).toBeLessThan(side!.y);
    const toggle = page.getByRole("button", { name: "Панель проекта" });
    expect(await toggle.getAttribute("aria-expanded")).toBe("true");
    await toggle.click();
    expect(await toggle.getAttribute("aria-expanded")).toBe("false");
    expect(await page.locator("#project-pane").isHidden()).toBe(true);
  });

  it("shows the comparison panel's empty state and closes it with ×", async () => {
    const served = await session.open({ prepare: quietStartup });
    const { page } = served;
    await page.getByText("Инструменты").click();
    await page.getByRole("button", { name: "Сравнение" }).click();
    expect(await page.locator("details.tools-menu").getAttribute("open")).toBeNull();
    const panel = page.getByRole("complementary", { name: "Сравнение файла" });
    expect(await panel.getByRole("heading").textContent()).toBe("Сравнение");
    expect(await panel.textContent()).toContain(
      "Выберите файл. Правки в правой колонке сохраняются после подтверждения.",
    );
    await panel.getByRole("button", { name: "Свернуть сравнение" }).click();
    expect(await panel.count()).toBe(0);
    expect(await page.locator(".workspace").getAttribute("class")).toBe("workspace has-navigator");
  });

  it("switches to dark colours live", async () => {
    const served = await session.open({ prepare: quietStartup });
    const { page } = served;
    const canvas = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    expect(await canvas()).toBe("rgb(244, 245, 248)");
    await page.emulateMedia({ colorScheme: "dark" });
    expect(await canvas()).toBe("rgb(22, 24, 32)");
    await page.screenshot({ path: `${process.env.VELTRA_SCREENSHOTS ?? "/tmp"}/veltra-page-dark.png` });
    await page.emulateMedia({ colorScheme: "light" });
    await page.screenshot({ path: `${process.env.VELTRA_SCREENSHOTS ?? "/tmp"}/veltra-page-light.png` });
  });
});
