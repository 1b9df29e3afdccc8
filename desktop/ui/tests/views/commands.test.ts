// Composer commands as the user sends them: what each calls and what the chat shows.
import { describe, expect, it } from "vitest";
import { deferred, fail } from "./support/backend";
import { field, messageTexts, send, signedIn, whenReady } from "./support/chat";
import { settle } from "./support/page";
import { pageSession } from "./support/session";

const session = pageSession();

// A performance measurement whose processor load is `cpu` percent.
const measured = (cpu: number) => ({
  data: {
    cpu_percent: cpu,
    memory_total_kib: 8_388_608,
    memory_free_kib: 4_194_304,
    drive: "/",
    disk_free_bytes: 50 * 2 ** 30,
    disk_total_bytes: 100 * 2 ** 30,
    startup: [],
  },
  power: null,
  power_error: null,
});
const browserPage = (url: string) => ({
  location: url,
  url,
  title: "Сайт",
  text: "Текст",
  links: [{ label: "Помощь" }],
});

describe("composer commands", () => {
  it("carry out local exchanges and page actions with their calls and messages", async () => {
    const served = await session.open({
      prepare: (backend) =>
        signedIn(backend)
          .on("browser_read", (args) => browserPage((args.address as string | null) ?? "http://localhost:8000/"))
          .on("browser_follow", browserPage("https://example.org/help"))
          .on("browser_fill_named", (args) => args.label === "Город")
          .on("save_browser_file", null)
          .next("open_system_settings", null)
          .next("open_system_settings", fail("Раздел недоступен"))
          .on("windows_diagnose", measured(12)),
    });
    const { page, backend } = served;
    await whenReady(page);
    backend!.onDialog(() => "/home/u/Загрузки/report.pdf");
    const steps: [string, string[]][] = [
      ["/страница", ["/страница", "Страница открыта."]],
      ["Посмотри сайт https://example.org/", ["Посмотри сайт https://example.org/", "Страница открыта."]],
      ["Перейди по ссылке «Помощь».", ["Перейди по ссылке «Помощь».", "Открыта ссылка «Помощь»."]],
      [
        "Заполни поле «Город»: «Екатеринбург»",
        ["Заполнить поле «Город»", "Поле «Город» заполнено. Проверьте форму в окне сайта перед отправкой."],
      ],
      ['/поле "Улица" = Ленина', ["Заполнить поле «Улица»", "Заполнение отменено."]],
      ["Скачай https://example.org/files/report.pdf", ["Скачать файл с сайта", "Файл сохранён в выбранную папку."]],
      ["Открой настройки звука", ["Открой настройки звука", "Открыт раздел Windows «Звук»."]],
      ["Настрой быстродействие Windows", ["Настрой быстродействие Windows", "Диагностика Windows завершена."]],
    ];
    let shown: string[] = [];
    for (const [text, added] of steps) {
      await send(page, text);
      shown = [...shown, ...added];
      await expect.poll(() => messageTexts(page)).toEqual(shown);
      expect(await field(page).inputValue()).toBe("");
    }
    expect(await page.locator("article.message").evaluateAll((list) => list.map((a) => a.className))).toEqual(
      shown.map((_text, i) => `message ${i % 2 ? "assistant" : "user"}`),
    );
    const args = (name: string) => backend!.calls.filter((call) => call.name === name).map((call) => call.args);
    expect(args("browser_read")).toEqual([{ address: null }, { address: "https://example.org/" }]);
    expect(args("browser_follow")).toEqual([{ label: "Помощь", location: null }]);
    expect(args("browser_fill_named")).toEqual([
      { label: "Город", value: "Екатеринбург" },
      { label: "Улица", value: "Ленина" },
    ]);
    expect(backend!.dialogs).toEqual([
      { kind: "save", options: { title: "Сохранить файл с сайта", defaultPath: "report.pdf" } },
    ]);
    expect(args("save_browser_file")).toEqual([
      {
        address: "https://example.org/files/report.pdf",
        destination: "/home/u/Загрузки/report.pdf",
        browserSession: false,
      },
    ]);
    expect(args("open_system_settings")).toEqual([{ section: "sound" }]);

    // A failed settings page gives the text back and shows the failure.
    await send(page, "/windows питание");
    await expect.poll(() => page.getByRole("alert").locator("span").textContent()).toBe("Раздел недоступен");
    expect(await field(page).inputValue()).toBe("/windows питание");
  });

  it("open panels, set the work mode and show the help, calling only what the panels ask", async () => {
    const panelQuestions = ["ssh_available", "pointer_click_available", "terminal_available"];
    const served = await session.open({
      prepare: (backend) =>
        signedIn(backend).on("ssh_available", true).on("pointer_click_available", true).on("terminal_available", false),
    });
    const { page, backend } = served;
    await whenReady(page);
    const before = backend!.calls.length;
    const workspace = page.locator(".workspace");

    await send(page, "/ssh web-1");
    await expect.poll(() => workspace.getAttribute("class")).toBe("workspace has-inspector has-navigator");
    await send(page, "/указатель 400, 480");
    expect(await workspace.getAttribute("class")).toBe("workspace has-inspector has-navigator");
    await send(page, "/терминал npm test");
    await expect.poll(() => workspace.getAttribute("class")).toBe("workspace has-navigator");

    await send(page, "/правки");
    await expect.poll(() => page.getByText("Доступ · Чат").count()).toBe(0);
    expect(await field(page).inputValue()).toBe("");
    expect(await page.getByRole("button", { name: "Запустить агента" }).count()).toBe(1);
    await send(page, "/чтение Найди обработчик");
    expect(await field(page).inputValue()).toBe("Найди обработчик");
    expect(await page.getByLabel("Режим работы").inputValue()).toBe("read_only");

    await field(page).fill("/справка");
    expect(await page.getByRole("button", { name: "Показать команды" }).count()).toBe(1);
    await field(page).press("Enter");
    await expect.poll(() => page.locator("details.chat-help").getAttribute("open")).toBe("");
    await page.getByRole("button", { name: "/браузер Подготовить открытие сайта" }).click();
    expect(await field(page).inputValue()).toBe("/браузер https://orvane.example");
    expect(await page.locator("details.composer-settings").getAttribute("open")).toBeNull();
    expect(
      backend!
        .names()
        .slice(before)
        .filter((name) => !panelQuestions.includes(name)),
    ).toEqual([]);
  });

  it("keeps each performance card with its own message when chats switch", async () => {
    const served = await session.open({
      prepare: (backend) =>
        signedIn(backend).next("windows_diagnose", measured(12)).next("windows_diagnose", measured(5)),
    });
    const { page } = served;
    await whenReady(page);
    const cpu = () => page.getByRole("region", { name: "Быстродействие Windows" }).locator("dd").first().textContent();
    await send(page, "Настрой быстродействие Windows");
    await expect.poll(cpu).toBe("12%");
    await page.getByRole("button", { name: "Новый чат" }).click();
    await send(page, "Настрой быстродействие Windows");
    await expect.poll(cpu).toBe("5%");
    await page.locator(".sidebar-chat:not([aria-current])").click();
    await expect.poll(() => page.locator(".sidebar-chat[aria-current]").count()).toBe(1);
    expect(await cpu()).toBe("12%");
  });

  it("adds a settings page's messages to the chat that asked for it", async () => {
    const opened = deferred<null>();
    const served = await session.open({
      prepare: (backend) =>
        signedIn(backend)
          .on("browser_read", browserPage("http://localhost:8000/"))
          .on("open_system_settings", () => opened.promise),
    });
    const { page, backend } = served;
    await whenReady(page);
    await send(page, "/страница");
    await expect.poll(() => messageTexts(page)).toEqual(["/страница", "Страница открыта."]);
    await send(page, "Открой настройки звука");
    await expect.poll(() => backend!.names()).toContain("open_system_settings");
    await page.getByRole("button", { name: "Новый чат" }).click();
    await expect.poll(() => messageTexts(page)).toEqual([]);
    opened.resolve(null);
    await settle(page);
    expect(await messageTexts(page)).toEqual([]);
    await page.locator(".sidebar-chat").click();
    await expect
      .poll(() => messageTexts(page))
      .toEqual(["/страница", "Страница открыта.", "Открой настройки звука", "Открыт раздел Windows «Звук»."]);
  });

  it("decides the Word card before the commands: an address with docx opens it, the text stays", async () => {
    const served = await session.open({ prepare: signedIn });
    const { page, backend } = served;
    await whenReady(page);
    const before = backend!.calls.length;
    await send(page, "Открой сайт https://example.org/report.docx");
    expect(await field(page).inputValue()).toBe("Открой сайт https://example.org/report.docx");
    await send(page, "Создай игру на Godot");
    expect(await field(page).inputValue()).toBe("Создай игру на Godot");
    expect(backend!.calls.length).toBe(before);
  });
});

describe("outside the desktop program", () => {
  it("a command only empties the field", async () => {
    const served = await session.open({ native: false });
    const { page } = served;
    for (const text of ["/страница", "/windows звук", "/диагностика"]) {
      await send(page, text);
      expect(await field(page).inputValue()).toBe("");
    }
    expect(await page.locator("article.message").count()).toBe(0);
    expect(served.errors).toEqual([]);
  });
});
