// The page's disclosure menus and what start-up answers change in the composer; the account
// after answers and sign-out.
import { describe, expect, it } from "vitest";
import { fail } from "./support/backend";
import { account } from "./support/builders";
import { answer, field, messageTexts, send, signedIn, whenReady } from "./support/chat";
import { quietStartup } from "./support/page";
import { pageSession } from "./support/session";

const session = pageSession();

describe("menus", () => {
  it("close on a press outside or Escape, the request settings on Escape only", async () => {
    const served = await session.open({ prepare: quietStartup });
    const { page } = served;
    const open = (selector: string) => page.locator(selector).evaluate((menu) => (menu as HTMLDetailsElement).open);
    const rows: [string, string, boolean][] = [
      ["details.context-menu", "Выбрать проект", true],
      ["details.quick-menu", "Действия и примеры", true],
      ["details.composer-settings", "Настройки запроса", false],
    ];
    for (const [selector, summary, outside] of rows) {
      await page.locator(`${selector} > summary`).click();
      await expect.poll(() => open(selector), { message: summary }).toBe(true);
      await page.locator("header.titlebar").click({ position: { x: 600, y: 20 } });
      await expect.poll(() => open(selector), { message: summary }).toBe(!outside);
      if (!outside) {
        // A press inside keeps it open; Escape closes it.
        await page.locator("details.composer-settings .tool-note").first().click();
        expect(await open(selector)).toBe(true);
      } else {
        await page.locator(`${selector} > summary`).click();
      }
      await page.keyboard.press("Escape");
      await expect.poll(() => open(selector), { message: summary }).toBe(false);
    }
  });

  it.each([
    [true, 1],
    [false, 0],
  ])("show voice typing and the Windows settings entry only when available (%s)", async (available, shown) => {
    const served = await session.open({
      prepare: (backend) => quietStartup(backend).on("voice_typing_available", available),
    });
    const { page, backend } = served;
    await expect.poll(() => backend!.calls.length).toBe(5);
    await page.getByLabel("Действия и примеры").click();
    expect(await page.getByRole("button", { name: "Настройки Windows" }).count()).toBe(shown);
    expect(await page.getByRole("button", { name: "Диктовка Windows" }).count()).toBe(shown);
    if (available) {
      await page.getByRole("button", { name: "Настройки Windows" }).click();
      expect(await field(page).inputValue()).toBe("Настрой быстродействие Windows");
      expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Текст задачи");
    }
  });
});

describe("the account", () => {
  it("is refreshed after an answer; a failed refresh keeps it and shows the limit alone", async () => {
    const served = await session.open({
      prepare: (backend) =>
        signedIn(backend)
          .next("account", account({ daily_requests_used: 3 }))
          .next("account", account({ daily_requests_used: 4 }))
          .next("account", fail("Сеть недоступна"))
          .on("ask", answer("ок")),
    });
    const { page } = served;
    const chip = page.getByLabel("Суточный лимит запросов");
    await whenReady(page);
    expect(await chip.textContent()).toBe("Сегодня 3 из 100");
    await send(page, "раз");
    await expect.poll(() => chip.textContent()).toBe("Сегодня 4 из 100");
    await send(page, "два");
    await expect.poll(() => chip.textContent()).toBe("До 100 запросов в сутки");
    expect(await page.getByRole("button", { name: "Войти" }).count()).toBe(0);
    expect(await page.getByRole("alert").count()).toBe(0);
  });

  it("sign-out forgets the chats, the usage and the attachment, and keeps the project", async () => {
    const served = await session.open({
      prepare: (backend) =>
        signedIn(backend)
          .on("ask", answer("ок"))
          .on("logout", null)
          .on("open_workspace", (args) => ({
            path: args.path,
            label: "site",
            files: ["a.md"],
            branch: null,
            remembered: true,
          }))
          .on("task_snapshot", null)
          .on("read_file", { hash: "h", text: "текст" })
          .onDialog(() => "/home/u/site"),
    });
    const { page } = served;
    await whenReady(page);
    await page.getByRole("button", { name: "Открыть папку" }).click();
    await page.getByText("Доступ · Правки проекта").click();
    await page.getByLabel("Режим работы").selectOption("chat");
    await send(page, "вопрос");
    await expect.poll(() => messageTexts(page)).toEqual(["вопрос", "ок"]);
    await page.getByRole("button", { name: "Новый чат", exact: true }).click();
    await page.getByText("Файлы проекта").click();
    await page.getByRole("button", { name: "a.md" }).click();
    await page.getByRole("button", { name: "В чат" }).click();
    // The current (empty) chat is listed under its project, the saved one below it.
    expect(await page.locator(".sidebar-chat").count()).toBe(2);

    await page.getByText("Инструменты").click();
    await page.getByRole("button", { name: "Выйти" }).click();
    await expect.poll(() => page.getByRole("button", { name: "Войти" }).count()).toBe(1);
    expect(await page.locator(".sidebar-chat").allTextContents()).toEqual(["· Новый чат"]);
    expect(await page.locator(".attachment").count()).toBe(0);
    expect(await page.locator(".usage").count()).toBe(0);
    expect(await page.locator(".sidebar-project.active").textContent()).toContain("site");
    expect(await page.getByLabel("Модель").isDisabled()).toBe(true);
  });
});
