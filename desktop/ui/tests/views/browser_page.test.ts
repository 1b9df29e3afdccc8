// A page of the interactive browser window in the chat: the page card's links followed as
// the conversation's own exchange, and the click on a local page that an answer offers,
// confirmed with the cards and panels out of the way.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { BrowserPage } from "../../src/bridge/records";
import { deferred, type MockBackend } from "./support/backend";
import { taskSnapshot, workspace } from "./support/builders";
import { answer, messageTexts, send, signedIn, whenReady } from "./support/chat";
import { settle } from "./support/page";
import { pageSession } from "./support/session";

const session = pageSession();

const browserPage = (location: string, url: string, links: string[]): BrowserPage => ({
  location,
  url,
  title: "Магазин",
  text: "Цены и кнопка покупки",
  links: links.map((label) => ({ label })),
});
const home = browserPage("loc-home", "http://localhost:8000/", ["Цены", "Доставка"]);
const prices = browserPage("loc-prices", "http://localhost:8000/prices", []);

const args = (backend: MockBackend, name: string) =>
  backend.calls.filter((call) => call.name === name).map((call) => call.args);
const button = (page: Page, name: string) => page.getByRole("button", { name, exact: true });

describe("a page read into the chat", () => {
  it("follows the card's links from the card's page and sets the browser's address", async () => {
    const served = await session.open({
      prepare: (backend) => signedIn(backend).on("browser_read", home).on("browser_follow", prices),
    });
    const { page, backend } = served;
    await whenReady(page);
    await send(page, "/страница");
    await expect.poll(() => messageTexts(page)).toEqual(["/страница", "Страница открыта."]);
    await page.getByRole("region", { name: "Страница в браузере" }).getByRole("button", { name: "Цены" }).click();
    await expect
      .poll(() => messageTexts(page))
      .toEqual(["/страница", "Страница открыта.", "Перейти по ссылке «Цены»", "Открыта ссылка «Цены»."]);
    expect(await page.locator("article.message").evaluateAll((list) => list.map((a) => a.className))).toEqual([
      "message user",
      "message assistant",
      "message user",
      "message assistant",
    ]);
    expect(args(backend!, "browser_follow")).toEqual([{ label: "Цены", location: "loc-home" }]);
    // The followed page has a card of its own; the browser tool opens on its address.
    expect(await page.getByRole("region", { name: "Страница в браузере" }).count()).toBe(2);
    await button(page, "Браузер").click();
    expect(await page.getByLabel("Адрес сайта").inputValue()).toBe("http://localhost:8000/prices");
  });

  it("confirms the offered click on the local page with the starter card, the task panel and the side panel closed", async () => {
    const served = await session.open({
      prepare: (backend) =>
        signedIn(backend)
          .on("open_workspace", (a) => workspace(a.path as string))
          .on("task_snapshot", taskSnapshot({ project: "/home/u/shop" }))
          .on("browser_read", prices)
          .on("ask", answer("Нажмите так:\n/браузер-щелчок Купить"))
          .on("browser_click", null)
          .onDialog(() => "/home/u/shop"),
    });
    const { page, backend } = served;
    await whenReady(page);
    await button(page, "Открыть папку").click();
    await page.locator(".branch").waitFor();
    await send(page, "/страница");
    await button(page, "Добавить текст страницы в чат").click();
    await send(page, "Купи самый дешёвый");
    await button(page, "Нажать кнопку «Купить»").click();
    const confirmation = page.locator(".browser-confirmation");
    expect(await confirmation.locator("span").textContent()).toBe("Нажать «Купить» на http://localhost:8000/prices");

    await button(page, "Последняя задача").click();
    await button(page, "Создать проект").click();
    await button(page, "Браузер").click();
    const shown = () =>
      Promise.all([
        page.getByRole("region", { name: "Текущая задача" }).count(),
        page.getByRole("region", { name: "Новый проект" }).count(),
        page.locator(".workspace").getAttribute("class"),
      ]);
    expect(await shown()).toEqual([1, 1, "workspace has-inspector has-navigator"]);
    await button(page, "Подтвердить щелчок").click();
    await expect
      .poll(() => page.getByRole("status").filter({ hasText: "Нажата кнопка" }).locator("span").textContent())
      .toBe("Нажата кнопка «Купить» на локальной странице.");
    expect(await shown()).toEqual([0, 0, "workspace has-navigator"]);
    expect(await confirmation.count()).toBe(0);
    expect(args(backend!, "browser_click")).toEqual([{ address: "http://localhost:8000/prices", label: "Купить" }]);
  });

  it("keeps a click's late outcome out of the chat switched to meanwhile", async () => {
    const clicked = deferred<null>();
    const served = await session.open({
      prepare: (backend) =>
        signedIn(backend)
          .on("browser_read", prices)
          .on("ask", answer("Нажмите так:\n/браузер-щелчок Купить"))
          .on("browser_click", () => clicked.promise),
    });
    const { page, backend } = served;
    await whenReady(page);
    await send(page, "/страница");
    await button(page, "Добавить текст страницы в чат").click();
    await send(page, "Купи самый дешёвый");
    await button(page, "Нажать кнопку «Купить»").click();
    await button(page, "Подтвердить щелчок").click();
    await expect.poll(() => args(backend!, "browser_click").length).toBe(1);
    await button(page, "Новый чат").click();
    await expect.poll(() => messageTexts(page)).toEqual([]);
    clicked.resolve(null);
    await settle(page);
    expect(await page.getByText("Нажата кнопка «Купить» на локальной странице.").count()).toBe(0);
  });
});
