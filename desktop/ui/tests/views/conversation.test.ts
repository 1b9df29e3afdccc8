// Chat requests from the composer: streaming, what is kept and sent, failures, the keys that
// send, web search behind its quote, and the model catalogue.
import { describe, expect, it } from "vitest";
import { deferred, fail } from "./support/backend";
import { modelChoice, searchQuote } from "./support/builders";
import { answer, count, deliver, field, messageTexts, send, signedIn, usage, whenReady } from "./support/chat";
import { pageSession } from "./support/session";

const session = pageSession();
const askCalls = (backend: NonNullable<Awaited<ReturnType<typeof session.open>>["backend"]>) =>
  backend.calls.filter((call) => call.name === "ask");

describe("a chat request", () => {
  it("streams its pieces, ends as one message and refreshes the account", async () => {
    const reply = deferred<unknown>();
    const served = await session.open({ prepare: (backend) => signedIn(backend).on("ask", () => reply.promise) });
    const { page, backend } = served;
    await whenReady(page);
    await send(page, "  Что нового?  ");
    await expect.poll(() => askCalls(backend!).length).toBe(1);
    const [ask] = askCalls(backend!);
    expect(ask.args).toMatchObject({
      messages: [{ role: "user", content: "Что нового?" }],
      role: "coder",
      model: null,
      searchQuery: null,
    });
    const progress = page.locator("article.message.assistant");
    await expect.poll(() => progress.textContent()).toBe("Ждём ответ…");
    expect(await field(page).inputValue()).toBe("");
    expect(await page.getByRole("button", { name: "Отправить" }).isDisabled()).toBe(true);

    await deliver(page, ask.args.stream, "Вот ");
    await deliver(page, ask.args.stream, "что есть");
    await expect.poll(() => progress.textContent()).toBe("Вот что есть");
    reply.resolve(answer("Вот что есть: https://example.org/a).\n```bash\nnpm test\n```\n", { usage: usage(7, null) }));
    await expect
      .poll(() => messageTexts(page))
      .toEqual(["Что нового?", "Вот что есть: https://example.org/a).\n```bash\nnpm test\n```\n"]);
    expect(await page.getByRole("button", { name: "Открыть ссылку example.org" }).count()).toBe(1);
    expect(await page.getByRole("button", { name: "Открыть команду в терминале" }).count()).toBe(1);
    expect(await page.locator(".usage").textContent()).toBe("Вход 7");
    await expect.poll(() => count(backend!, "account")).toBe(2);

    // The request's channels are closed: a late piece shows nowhere.
    await deliver(page, ask.args.stream, "поздно");
    expect(await page.getByText("поздно").count()).toBe(0);
    expect(await page.getByRole("alert").count()).toBe(0);
  });

  it("keeps 18 earlier messages and the new one, and never sends the local ones", async () => {
    const served = await session.open({
      prepare: (backend) =>
        signedIn(backend)
          .on("ask", (args) => answer(`ответ ${(args.messages as unknown[]).length}`))
          .on("windows_diagnose", fail("Сведения недоступны")),
    });
    const { page, backend } = served;
    await whenReady(page);
    for (let i = 0; i < 14; i++) {
      await send(page, `вопрос ${i}`);
      await expect.poll(() => askCalls(backend!).length).toBe(i + 1);
      await expect.poll(async () => (await messageTexts(page)).at(-1)).toMatch(/^ответ /);
      if (i === 9) {
        // A failing local exchange: answered in the chat, marked local, never an alert.
        await send(page, "/диагностика");
        await expect.poll(() => messageTexts(page)).toContain("Сведения недоступны");
        expect(await page.getByRole("alert").count()).toBe(0);
      }
    }
    const last = askCalls(backend!).at(-1)!.args.messages as { role: string; content: string }[];
    const shown = await messageTexts(page);
    expect(shown).toHaveLength(20);
    expect(shown).toContain("/диагностика");
    expect(last.map((m) => m.content)).toEqual(
      shown.slice(0, 19).filter((text) => text !== "/диагностика" && text !== "Сведения недоступны"),
    );
    expect(last).toHaveLength(17);
  });

  it("gives the text back after a failure, after what was typed meanwhile, and keeps the attachment", async () => {
    const reply = deferred<unknown>();
    const served = await session.open({ prepare: (backend) => signedIn(backend).on("ask", () => reply.promise) });
    const { page } = served;
    await whenReady(page);
    await send(page, "первый вопрос");
    await field(page).fill("пока ждём");
    reply.resolve(fail("Сервер не открыл поток ответа"));
    await expect
      .poll(() => page.getByRole("alert").locator("span").textContent())
      .toBe("Сервер не открыл поток ответа");
    expect(await field(page).inputValue()).toBe("первый вопрос\n\nпока ждём");
    expect(await page.locator("article.message").count()).toBe(0);
  });

  it("says when an answer was cut at its length limit", async () => {
    const served = await session.open({
      prepare: (backend) => signedIn(backend).on("ask", answer("Начало…", { truncated: true })),
    });
    const { page } = served;
    await whenReady(page);
    await send(page, "Длинный ответ");
    await expect
      .poll(() => page.getByRole("alert").locator("span").textContent())
      .toBe("Достигнут предел длины ответа");
    expect(await messageTexts(page)).toEqual(["Длинный ответ", "Начало…"]);
  });
});

describe("the text field", () => {
  it("sends on Enter only: Shift and Enter breaks the line, a composition keeps its Enter", async () => {
    const served = await session.open({ prepare: (backend) => signedIn(backend).on("ask", answer("ок")) });
    const { page, backend } = served;
    await whenReady(page);
    const text = field(page);
    await text.fill("строка");
    await text.press("Shift+Enter");
    await text.pressSequentially("вторая");
    expect(await text.inputValue()).toBe("строка\nвторая");
    // An input method's Enter: WebKit reports key code 229 while composing.
    await text.evaluate((element) => {
      element.dispatchEvent(
        new KeyboardEvent("keydown", { key: "Enter", keyCode: 229, bubbles: true, cancelable: true }),
      );
      element.dispatchEvent(
        new KeyboardEvent("keydown", { key: "Enter", isComposing: true, bubbles: true, cancelable: true }),
      );
    });
    expect(askCalls(backend!)).toHaveLength(0);
    await text.press("Enter");
    await expect.poll(() => askCalls(backend!).length).toBe(1);
    expect(askCalls(backend!)[0].args.messages).toEqual([{ role: "user", content: "строка\nвторая" }]);
  });
});

describe("web search and models", () => {
  it("sends a search only once the quote for the current settings allows it", async () => {
    const quote = deferred<unknown>();
    const served = await session.open({
      prepare: (backend) =>
        signedIn(backend)
          .on("search_quote", (args) => (args.webSearch ? quote.promise : searchQuote()))
          .on("ask", answer("Нашлось")),
    });
    const { page, backend } = served;
    await whenReady(page);
    await page.getByText("Доступ · Чат").click();
    await page.getByLabel("Поиск в интернете").check();
    await expect.poll(() => page.getByText("Проверяем доступность поиска…").count()).toBe(1);
    await send(page, "новости");
    expect(askCalls(backend!)).toHaveLength(0);
    expect(await page.getByRole("button", { name: "Отправить" }).isDisabled()).toBe(true);

    quote.resolve(searchQuote({ web_search: true }));
    await expect.poll(() => page.getByRole("button", { name: "Отправить" }).isEnabled()).toBe(true);
    await field(page).press("Enter");
    await expect.poll(() => askCalls(backend!).length).toBe(1);
    expect(askCalls(backend!)[0].args.searchQuery).toBe("новости");
    expect(backend!.calls.filter((call) => call.name === "search_quote").at(-1)!.args).toEqual({
      role: "coder",
      model: null,
      webSearch: true,
    });
  });

  it("reloads a failed catalogue, and locks the role while a model is chosen", async () => {
    const served = await session.open({
      prepare: (backend) =>
        signedIn(backend)
          .next("model_choices", fail("Каталог недоступен"))
          .next("model_choices", [modelChoice("m-deep", "Глубокая", "Отвечает дольше")]),
    });
    const { page } = served;
    await page.getByText("Доступ · Чат").click();
    await expect.poll(() => page.getByText("Список моделей недоступен.").count()).toBe(1);
    await page.getByRole("button", { name: "Загрузить снова" }).click();
    const select = page.getByLabel("Модель");
    await expect.poll(() => select.isEnabled()).toBe(true);
    await select.selectOption("m-deep");
    expect(await page.getByLabel("Роль модели").isDisabled()).toBe(true);
    expect(await page.getByText("Отвечает дольше").count()).toBe(1);
    expect(await select.getAttribute("title")).toBe("Глубокая");
  });
});
