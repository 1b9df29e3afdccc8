// The browser and SSH panel against the mock back end: its commands with their exact
// arguments, the buttons that need the interactive window, the offered file and its save,
// and the SSH checks with their readiness.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { deferred, fail } from "./support/backend";
import { settle } from "./support/page";
import { handed, shot, setInputs, toolSession } from "./support/tools";

const session = toolSession();
const button = (page: Page, name: string) => page.getByRole("button", { name, exact: true });
const browserAt = (target: string) => ({ target: { kind: "browser", target } });
const sshAt = (target: string, project: unknown = null) => ({ target: { kind: "ssh", target }, project });
const emit = (page: Page, address: string) =>
  page.evaluate((payload) => (window as any).__MOCK__.emit("browser-download", payload), address);

const FIELDS = [
  { index: 0, form: 0, name: "q", label: "Запрос", kind: "text", choices: [] },
  { index: 3, form: 1, name: "agree", label: "Согласие", kind: "checkbox", choices: [] },
  {
    index: 4,
    form: 1,
    name: "city",
    label: "Город",
    kind: "select",
    choices: [
      { value: "msk", label: "Москва" },
      { value: "spb", label: "Петербург" },
    ],
  },
];

describe("ConnectionsPanel, browser", () => {
  it("opens a site both ways; page buttons wait for the interactive mode", async () => {
    const { page, backend } = await session.open("connections", browserAt("  https://example.org/a  "), (b) =>
      b.on("preview_site", null).on("open_site", null).on("browser_navigation", null),
    );
    for (const name of ["Назад", "Вперёд", "Добавить текст страницы в чат", "Найти поля формы"])
      expect(await button(page, name).isDisabled(), name).toBe(true);
    expect(await button(page, "Обновить").isEnabled()).toBe(true);
    await button(page, "Открыть страницу").click();
    await expect.poll(() => page.getByRole("status").textContent()).toBe("Адрес передан браузеру по умолчанию.");
    await page.getByLabel("Интерактивный режим").check();
    await button(page, "Открыть в Veltra").click();
    await expect.poll(() => page.getByRole("status").textContent()).toBe("Страница открыта в окне Veltra.");
    for (const name of ["Назад", "Вперёд", "Обновить"]) await button(page, name).click();
    await expect.poll(() => backend.calls.length).toBe(5);
    expect(backend.calls).toEqual([
      { name: "open_site", args: { address: "https://example.org/a" } },
      { name: "preview_site", args: { address: "https://example.org/a", interactive: true } },
      { name: "browser_navigation", args: { action: "back" } },
      { name: "browser_navigation", args: { action: "forward" } },
      { name: "browser_navigation", args: { action: "reload" } },
    ]);
  });

  it("typing a new address clears the results and hands the target up", async () => {
    const { page } = await session.open("connections", browserAt("https://example.org/"), (b) =>
      b.on("open_site", fail("Адрес сайта не подходит")).on("ssh_available", true),
    );
    await button(page, "Открыть страницу").click();
    await expect.poll(() => page.getByRole("alert").count()).toBe(1);
    await page.getByLabel("Адрес сайта").fill("https://example.org/b");
    expect(await page.getByRole("alert").count()).toBe(0);
    expect((await handed(page)).at(-1)).toEqual(["setTarget", { kind: "browser", target: "https://example.org/b" }]);
    await page.getByLabel("Инструмент").selectOption("ssh");
    expect((await handed(page)).at(-1)).toEqual(["setTarget", { kind: "ssh", target: "" }]);
  });

  it("attaches the page text and fills the chosen field with the record exactly as listed", async () => {
    const { page, backend } = await session.open("connections", browserAt("http://127.0.0.1:8000/"), (b) =>
      b
        .on("browser_excerpt", { url: "http://127.0.0.1:8000/", title: "Форма", text: "текст" })
        .on("browser_forms", { address: "http://127.0.0.1:8000/form", fields: FIELDS })
        .on("browser_fill", null),
    );
    await page.getByLabel("Интерактивный режим").check();
    await button(page, "Добавить текст страницы в чат").click();
    await expect.poll(() => page.getByRole("status").textContent()).toBe("Цитата добавлена к черновику сообщения.");
    expect(await handed(page)).toContainEqual([
      "attach",
      { url: "http://127.0.0.1:8000/", title: "Форма", text: "текст" },
    ]);

    await button(page, "Найти поля формы").click();
    await page.getByText("127.0.0.1:8000", { exact: true }).waitFor();
    const fieldSelect = page.getByLabel("Поле страницы");
    expect(await fieldSelect.locator("option").allTextContents()).toEqual([
      "Запрос · форма 0",
      "Согласие · форма 1",
      "Город · форма 1",
    ]);
    await fieldSelect.selectOption("1");
    const value = page.getByLabel("Значение");
    expect(await value.locator("option").allTextContents()).toEqual(["Отметить", "Снять отметку"]);
    expect(await value.inputValue()).toBe("true");
    await value.selectOption("false");
    await button(page, "Заполнить выбранное поле").click();
    await expect
      .poll(() => page.getByRole("status").textContent())
      .toBe("Поле «Согласие» заполнено. Форму можно проверить в окне сайта.");
    await fieldSelect.selectOption("2");
    expect(await value.inputValue()).toBe("msk");
    await shot(page, "browser-panel");
    await button(page, "Заполнить выбранное поле").click();
    await expect.poll(() => backend.names().filter((name) => name === "browser_fill").length).toBe(2);
    expect(backend.calls.filter((call) => call.name === "browser_fill").map((call) => call.args)).toEqual([
      { address: "http://127.0.0.1:8000/form", field: FIELDS[1], value: "false" },
      { address: "http://127.0.0.1:8000/form", field: FIELDS[2], value: "msk" },
    ]);
    // Leaving the interactive mode forgets the list.
    await page.getByLabel("Интерактивный режим").uncheck();
    expect(await fieldSelect.count()).toBe(0);
  });

  it("keeps an offered file while the browser shows, saves it, and ignores offers in the SSH tool", async () => {
    const { page, backend } = await session.open("connections", browserAt(""), (b) =>
      b
        .on("ssh_available", true)
        .on("save_browser_file", null)
        .onDialog((kind, options) => (kind === "save" && options.defaultPath === "report-2.PDF" ? "/tmp/r.pdf" : null)),
    );
    expect(await button(page, "Сохранить файл по ссылке").isDisabled()).toBe(true);
    await emit(page, "https://example.org/files/report-2.PDF");
    await page.locator(".browser-download code").getByText("https://example.org/files/report-2.PDF").waitFor();
    await page.getByLabel("Интерактивный режим").check();
    await page.getByLabel("Использовать сеанс открытого сайта для загрузки").check();
    await button(page, "Сохранить файл по ссылке").click();
    await expect.poll(() => page.getByRole("status").textContent()).toBe("Файл сохранён.");
    expect(await page.locator(".browser-download").count()).toBe(0);
    expect(backend.dialogs).toEqual([
      { kind: "save", options: { title: "Сохранить файл из браузера", defaultPath: "report-2.PDF" } },
    ]);
    expect(backend.calls).toEqual([
      {
        name: "save_browser_file",
        args: { address: "https://example.org/files/report-2.PDF", destination: "/tmp/r.pdf", browserSession: true },
      },
    ]);

    await page.getByLabel("Инструмент").selectOption("ssh");
    await expect.poll(() => backend.names().at(-1)).toBe("ssh_available");
    await emit(page, "https://example.org/late.zip");
    await page.getByLabel("Инструмент").selectOption("browser");
    await settle(page);
    expect(await page.locator(".browser-download").count()).toBe(0);
  });

  it("a cancelled save dialog saves nothing; an address that does not parse shows the engine's error", async () => {
    const { page, backend } = await session.open("connections", browserAt("https://example.org/a%20b"), (b) =>
      b.onDialog(() => null),
    );
    await button(page, "Сохранить файл по ссылке").click();
    await expect.poll(() => backend.dialogs.length).toBe(1);
    expect(backend.dialogs[0].options.defaultPath).toBe("download");
    await settle(page);
    expect(await page.getByRole("status").count()).toBe(0);
    expect(await page.getByRole("alert").count()).toBe(0);
    expect(backend.calls).toEqual([]);

    await setInputs(page, { target: { kind: "browser", target: "не адрес" } });
    await button(page, "Сохранить файл по ссылке").click();
    const engine = await page.evaluate(() => {
      try {
        new URL("не адрес");
        return "";
      } catch (error) {
        return (error as Error).message;
      }
    });
    await expect.poll(() => page.getByRole("alert").textContent()).toBe(engine);
    expect(backend.dialogs.length).toBe(1);
  });
});

describe("ConnectionsPanel, SSH", () => {
  it("runs each check with its own arguments and shows its result", async () => {
    const project = { path: "/home/u/site", files: ["nginx/site.conf", "README.md"] };
    const { page, backend } = await session.open("connections", sshAt(" my-host ", project), (b) =>
      b
        .on("ssh_available", true)
        .next("inspect_ssh", { status: 0, output: "up 3 days", truncated: true })
        .next("inspect_ssh", { status: null, output: "", truncated: false })
        .on("ssh_preview_file", { current: null, proposed: "server {}\n" }),
    );
    expect(await page.locator("code").getByText("uptime; df -h").count()).toBe(1);
    await button(page, "Проверить по SSH").click();
    await expect.poll(() => page.getByLabel("Результат проверки SSH").textContent()).toBe("up 3 days");
    expect(await page.getByText("Проверка завершена").count()).toBe(1);
    expect(await page.getByText("Показана часть вывода.").count()).toBe(1);

    await page.getByLabel("Что проверить").selectOption("service");
    expect(await page.getByLabel("Результат проверки SSH").count()).toBe(0);
    expect(await page.getByText("systemctl is-active -- имя-службы").count()).toBe(1);
    expect(await button(page, "Проверить по SSH").isDisabled()).toBe(true);
    await page.getByLabel("Служба systemd").fill(" nginx.service ");
    await button(page, "Проверить по SSH").click();
    await expect.poll(() => page.getByText("Код завершения неизвестен").count()).toBe(1);

    await page.getByLabel("Что проверить").selectOption("preview");
    const compare = button(page, "Показать сравнение по SSH");
    expect(await compare.isDisabled()).toBe(true);
    await page.getByLabel("Файл на сервере").fill(" /etc/nginx/sites-available/site.conf ");
    expect(await compare.isDisabled()).toBe(true);
    await page.getByLabel("Файл проекта").selectOption("nginx/site.conf");
    await compare.click();
    await expect.poll(() => page.getByText("На сервере такого файла ещё нет.").count()).toBe(1);
    await page.locator(".connection-result .cm-mergeView").waitFor();
    await shot(page, "ssh-panel");

    expect(backend.calls.slice(1)).toEqual([
      { name: "inspect_ssh", args: { host: "my-host", check: { kind: "status" } } },
      { name: "inspect_ssh", args: { host: "my-host", check: { kind: "service", name: "nginx.service" } } },
      {
        name: "ssh_preview_file",
        args: {
          host: "my-host",
          remote: "/etc/nginx/sites-available/site.conf",
          project: "/home/u/site",
          file: "nginx/site.conf",
        },
      },
    ]);
  });

  it("without a project the comparison is not ready, and without OpenSSH nothing runs", async () => {
    const { page } = await session.open("connections", sshAt("my-host"), (b) => b.on("ssh_available", true));
    await page.getByLabel("Что проверить").selectOption("preview");
    expect(await page.getByText("Откройте локальный проект для сравнения.").count()).toBe(1);
    await page.getByLabel("Файл на сервере").fill("/etc/x.conf");
    expect(await page.getByLabel("Файл проекта").isDisabled()).toBe(true);
    expect(await button(page, "Показать сравнение по SSH").isDisabled()).toBe(true);
    await page.context().close();

    const missing = await session.open("connections", sshAt("my-host"), (b) => b.on("ssh_available", fail("сбой")));
    await missing.page.getByText("Штатный клиент OpenSSH на этом компьютере не найден.").waitFor();
    expect(await button(missing.page, "Проверить по SSH").isDisabled()).toBe(true);
  });

  it.each([
    { change: "another host", apply: (page: Page) => page.getByLabel("Хост или SSH-псевдоним").fill("host-b") },
    { change: "the browser tool", apply: (page: Page) => page.getByLabel("Инструмент").selectOption("browser") },
  ])("drops a check's answer that arrives after switching to $change", async ({ apply }) => {
    const answer = deferred<unknown>();
    const { page, backend } = await session.open("connections", sshAt("host-a"), (b) =>
      b.on("ssh_available", true).on("inspect_ssh", () => answer.promise),
    );
    await button(page, "Проверить по SSH").click();
    await expect.poll(() => backend.names()).toContain("inspect_ssh");
    await apply(page);
    answer.resolve({ status: 0, output: "load of host-a", truncated: false });
    await settle(page);
    expect(await page.getByText("load of host-a").count()).toBe(0);
    expect(await page.getByRole("status").count()).toBe(0);
  });

  it("drops an availability answer that arrives after the tool switched", async () => {
    const answer = deferred<boolean>();
    const { page, backend } = await session.open("connections", sshAt("my-host"), (b) =>
      b.next("ssh_available", () => answer.promise).next("ssh_available", () => new Promise(() => {})),
    );
    await expect.poll(() => backend.names()).toEqual(["ssh_available"]);
    await page.getByLabel("Инструмент").selectOption("browser");
    answer.resolve(false);
    await settle(page);
    await page.getByLabel("Инструмент").selectOption("ssh");
    await expect.poll(() => backend.names()).toEqual(["ssh_available", "ssh_available"]);
    expect(await page.getByText("Штатный клиент OpenSSH на этом компьютере не найден.").count()).toBe(0);
  });
});
