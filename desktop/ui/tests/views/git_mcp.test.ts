// The Git and MCP panels against the mock back end: exact arguments, busy controls, late
// answers dropped, and the MCP connection that lives exactly as long as its panel.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { deferred, fail } from "./support/backend";
import { gitOverview, gitRemote, mcpConnection } from "./support/builders";
import { settle } from "./support/page";
import { handed, shot, hideView, setInputs, toolSession } from "./support/tools";

const session = toolSession();
const PROJECT = "/home/u/site";
const button = (page: Page, name: string) => page.getByRole("button", { name, exact: true });
const disclose = (page: Page, summary: string) => page.locator("summary").getByText(summary, { exact: true }).click();

describe("GitPanel", () => {
  it("shows the remotes and checks access, signs in and opens the site with their addresses", async () => {
    const remotes = [
      gitRemote({ name: "origin", address: "https://example.org/a.git", browser_login: true }),
      gitRemote({ name: "mirror", address: "git@example.net:b.git", site: "https://example.net/b" }),
    ];
    const { page, backend } = await session.open("git", { project: PROJECT }, (b) =>
      b
        .on("git_overview", gitOverview({ remotes, credential_manager: true }))
        .on("git_check", null)
        .on("open_site", null),
    );
    await button(page, "Войти через помощник Git").click();
    await expect
      .poll(() => page.getByRole("status").textContent())
      .toBe("Помощник Git завершил запрос. Для частного репозитория проверьте доступ.");
    await page.getByLabel("Удалённый репозиторий").selectOption("1");
    expect(await page.getByRole("status").count()).toBe(0);
    expect(await page.locator(".remote-address").textContent()).toBe("git@example.net:b.git");
    expect(await button(page, "Войти через помощник Git").count()).toBe(0);
    await button(page, "Проверить доступ Git").click();
    await expect.poll(() => page.getByRole("status").textContent()).toBe("Git подтвердил доступ на чтение.");
    await button(page, "Открыть сайт репозитория").click();
    await expect.poll(() => backend.calls.length).toBe(4);
    expect(backend.calls).toEqual([
      { name: "git_overview", args: { project: PROJECT } },
      { name: "git_check", args: { address: "https://example.org/a.git", signIn: true } },
      { name: "git_check", args: { address: "git@example.net:b.git", signIn: false } },
      { name: "open_site", args: { address: "https://example.net/b" } },
    ]);
    // No disclosure is open, and there is no origin field: an origin is configured.
    expect(await page.getByLabel("Адрес для origin").count()).toBe(0);
  });

  it("tells each overview apart", async () => {
    const cases = [
      {
        overview: gitOverview({ found: false, remotes: [], has_origin: false }),
        shown: "Откройте корневую папку Git-репозитория.",
        details: 0,
      },
      {
        overview: gitOverview({ remotes: [], has_origin: true }),
        shown: "Для подключения укажите HTTPS- или SSH-адрес Git без встроенных учётных данных.",
        details: 2,
      },
      {
        overview: gitOverview({ remotes: [gitRemote({ browser_login: true })], credential_manager: false }),
        shown: "Для входа в браузере нужен установленный Git Credential Manager.",
        details: 2,
      },
    ];
    for (const { overview, shown, details } of cases) {
      const { page } = await session.open("git", { project: PROJECT }, (b) => b.on("git_overview", overview));
      await expect.poll(() => page.getByText(shown, { exact: true }).count(), { message: shown }).toBe(1);
      expect(await page.locator("details.git-details").count(), shown).toBe(details);
      expect(await page.getByLabel("Удалённый репозиторий").count(), shown).toBe(overview.remotes.length);
      expect(await button(page, "Добавить origin").count(), shown).toBe(0);
      expect(await button(page, "Войти через помощник Git").count(), shown).toBe(0);
      await page.context().close();
    }
  });

  it("adds a trimmed origin, shows busy while it runs and reads the overview again", async () => {
    const added = deferred<null>();
    const { page, backend } = await session.open("git", { project: PROJECT }, (b) =>
      b
        .next("git_overview", gitOverview({ remotes: [], has_origin: false }))
        .next("git_overview", gitOverview())
        .on("git_add_origin", () => added.promise),
    );
    await disclose(page, "Рабочие деревья");
    const origin = page.getByLabel("Адрес для origin");
    expect(await button(page, "Добавить origin").isDisabled()).toBe(true);
    await origin.fill("   ");
    expect(await button(page, "Добавить origin").isDisabled()).toBe(true);
    await origin.fill("  https://example.org/team/site.git ");
    await button(page, "Добавить origin").click();
    await expect.poll(() => page.getByText("Git выполняет запрос…").count()).toBe(1);
    expect(await button(page, "Добавить origin").isDisabled()).toBe(true);
    expect(await button(page, "Показать рабочие деревья").isDisabled()).toBe(true);
    added.resolve(null);
    await expect.poll(() => page.getByRole("status").textContent()).toBe("Адрес origin сохранён в проекте.");
    expect(await page.locator(".remote-address").textContent()).toBe("https://example.org/team/site.git");
    expect(backend.calls.slice(1)).toEqual([
      { name: "git_add_origin", args: { project: PROJECT, address: "https://example.org/team/site.git" } },
      { name: "git_overview", args: { project: PROJECT } },
    ]);
  });

  it("lists worktrees and creates one only when trusted and named, then opens it", async () => {
    const tree = `${PROJECT}-cart`;
    const { page, backend } = await session.open("git", { project: PROJECT }, (b) =>
      b
        .on("git_overview", gitOverview())
        .on("git_worktrees", [
          { path: PROJECT, branch: "main" },
          { path: "/home/u/detached", branch: null },
        ])
        .on("git_create_worktree", { path: tree, branch: "cart" }),
    );
    await disclose(page, "Рабочие деревья");
    await button(page, "Показать рабочие деревья").click();
    const own = button(page, "Текущее дерево · main");
    await own.waitFor();
    expect(await own.isDisabled()).toBe(true);
    expect(await own.getAttribute("title")).toBe(PROJECT);
    expect(await button(page, "Открыть дерево · без ветки").isEnabled()).toBe(true);

    const create = button(page, "Создать рабочее дерево");
    expect(await create.isDisabled()).toBe(true);
    await page.getByLabel("Имя новой ветки").fill("  cart ");
    expect(await create.isDisabled()).toBe(true);
    await page.getByLabel("Доверяю настройкам Git в этой папке").check();
    await page.getByLabel("Имя новой ветки").fill("   ");
    expect(await create.isDisabled()).toBe(true);
    await page.getByLabel("Имя новой ветки").fill("  cart ");
    await create.click();
    await expect.poll(() => handed(page)).toEqual([["openWorktree", tree]]);
    // The harness keys the panel by project, as the page does: it starts afresh there.
    await expect.poll(() => backend.calls.at(-1)).toEqual({ name: "git_overview", args: { project: tree } });
    expect(backend.calls.find((call) => call.name === "git_create_worktree")!.args).toEqual({
      project: PROJECT,
      name: "cart",
    });
  });

  it("loads the review, attaches a diff and offers nothing for an empty one", async () => {
    const { page } = await session.open("git", { project: PROJECT }, (b) =>
      b
        .on("git_overview", gitOverview())
        .next("git_review", { diff: "", untracked: ["new.txt", "b.md"] })
        .next("git_review", { diff: "diff --git a/x b/x\n+1\n", untracked: [] }),
    );
    await disclose(page, "Ревью изменений");
    await button(page, "Загрузить сравнение с коммитом").click();
    await expect.poll(() => page.getByText("Отслеживаемые файлы без изменений.").count()).toBe(1);
    expect(await page.getByText("Новые файлы · new.txt, b.md").count()).toBe(1);
    expect(await button(page, "Добавить изменения в чат").count()).toBe(0);
    await button(page, "Загрузить сравнение с коммитом").click();
    await expect.poll(() => page.getByLabel("Изменения Git").textContent()).toBe("diff --git a/x b/x\n+1\n");
    await button(page, "Добавить изменения в чат").click();
    expect(await handed(page)).toEqual([["attach", "diff --git a/x b/x\n+1\n"]]);
    await shot(page, "git-panel");
  });

  it("drops an overview that answers after the panel closed or the project changed", async () => {
    const first = deferred<unknown>();
    const { page } = await session.open("git", { project: PROJECT }, (b) =>
      b.next("git_overview", () => first.promise).next("git_overview", fail("Открытый проект изменился")),
    );
    expect(await page.getByText("Проверяем настройки Git…").count()).toBe(1);
    await setInputs(page, { project: "/home/u/other" });
    await expect.poll(() => page.getByRole("alert").textContent()).toBe("Открытый проект изменился");
    first.resolve(gitOverview({ found: false }));
    await settle(page);
    expect(await page.getByText("Откройте корневую папку Git-репозитория.").count()).toBe(0);
    await page.context().close();

    const late = deferred<unknown>();
    const closed = await session.open("git", { project: PROJECT }, (b) => b.on("git_overview", () => late.promise));
    await hideView(closed.page);
    late.resolve(gitOverview());
    await settle(closed.page);
    expect(await closed.page.locator("aside").count()).toBe(0);
  });
});

describe("McpPanel", () => {
  const connectTo = async (page: Page, address: string, token = "") => {
    await page.getByLabel("Адрес MCP-сервера").fill(address);
    await page.getByLabel("Токен доступа, если нужен").fill(token);
    await button(page, "Подключить MCP").click();
  };

  it("connects with a trimmed token, empties it, reads a resource and attaches it", async () => {
    const { page, backend } = await session.open("mcp", {}, (b) =>
      b
        .on("mcp_connect", mcpConnection(1, { truncated: true }))
        .on("mcp_read", { name: "План", text: "шаг 1", truncated: true }),
    );
    const token = page.getByLabel("Токен доступа, если нужен");
    expect(await token.getAttribute("type")).toBe("password");
    expect(await token.getAttribute("autocomplete")).toBe("off");
    await connectTo(page, "  http://127.0.0.1:9/mcp ", " секрет ");
    await expect.poll(() => page.getByText("Подключено · MCP 2025-06-18").count()).toBe(1);
    expect(await token.inputValue()).toBe("");
    expect(await page.getByText("Показана первая часть каталога сервера.").count()).toBe(1);
    await page.getByLabel("Ресурс", { exact: true }).selectOption("file:///plan.md");
    await button(page, "Открыть ресурс").click();
    await expect.poll(() => page.getByLabel("Текст ресурса MCP").textContent()).toBe("шаг 1");
    expect(await page.getByText("Показаны первые 8 000 символов.").count()).toBe(1);
    await button(page, "Добавить ресурс в чат").click();
    expect(await handed(page)).toEqual([["attach", { name: "План", text: "шаг 1" }]]);
    expect(backend.calls).toEqual([
      { name: "mcp_connect", args: { address: "http://127.0.0.1:9/mcp", token: "секрет" } },
      { name: "mcp_read", args: { connection: 1, uri: "file:///plan.md" } },
    ]);
  });

  it("sends no token when the field is blank, and a second connect keeps the first open", async () => {
    const { page, backend } = await session.open("mcp", {}, (b) =>
      b
        .next("mcp_connect", mcpConnection(1))
        .next("mcp_connect", mcpConnection(2, { resources: [], protocol: "2025-03-26" }))
        .on("mcp_disconnect", null),
    );
    await connectTo(page, "http://127.0.0.1:9/mcp", "   ");
    await page.getByText("Подключено · MCP 2025-06-18").waitFor();
    await connectTo(page, "http://127.0.0.1:9/other");
    await page.getByText("Подключено · MCP 2025-03-26").waitFor();
    expect(await page.getByText("На сервере нет доступных ресурсов.").count()).toBe(1);
    expect(backend.names()).toEqual(["mcp_connect", "mcp_connect"]);
    expect(backend.calls[0].args).toEqual({ address: "http://127.0.0.1:9/mcp", token: null });
    await button(page, "Свернуть MCP").click();
    await expect.poll(() => backend.calls.at(-1)).toEqual({ name: "mcp_disconnect", args: { connection: 2 } });
    expect(backend.names()).toEqual(["mcp_connect", "mcp_connect", "mcp_disconnect"]);
  });

  it("disconnects a connection that arrives after the panel closed", async () => {
    const answer = deferred<unknown>();
    const { page, backend } = await session.open("mcp", {}, (b) =>
      b.on("mcp_connect", () => answer.promise).on("mcp_disconnect", null),
    );
    await connectTo(page, "http://127.0.0.1:9/mcp");
    await expect.poll(() => button(page, "Выполняется…").isDisabled()).toBe(true);
    expect(await page.getByLabel("Адрес MCP-сервера").isDisabled()).toBe(true);
    await hideView(page);
    answer.resolve(mcpConnection(7));
    await expect.poll(() => backend.calls.at(-1)).toEqual({ name: "mcp_disconnect", args: { connection: 7 } });
  });

  it("checks the arguments before calling and shows each outcome of a call", async () => {
    const { page, backend } = await session.open("mcp", {}, (b) =>
      b
        .on("mcp_connect", mcpConnection(3))
        .next("mcp_call", null)
        .next("mcp_call", { name: "echo", text: "сбой", truncated: false, is_error: true })
        .next("mcp_call", fail("Подключение изменилось. Проверьте параметры и повторите вызов")),
    );
    await connectTo(page, "http://127.0.0.1:9/mcp");
    await disclose(page, "Инструменты MCP · 2");
    expect(await page.getByText("Повторяет текст").count()).toBe(1);
    const args = page.getByLabel("Аргументы JSON");
    const refused: [string, string][] = [
      ["{", "Проверьте синтаксис JSON в аргументах"],
      ["[]", "Введите JSON-объект в фигурных скобках"],
      ["null", "Введите JSON-объект в фигурных скобках"],
      ["1", "Введите JSON-объект в фигурных скобках"],
      ['"x"', "Введите JSON-объект в фигурных скобках"],
      ["true", "Введите JSON-объект в фигурных скобках"],
    ];
    for (const [text, shown] of refused) {
      await args.fill(text);
      await button(page, "Проверить и вызвать").click();
      await expect.poll(() => page.getByRole("alert").textContent(), { message: text }).toBe(shown);
    }
    expect(backend.names()).toEqual(["mcp_connect"]);

    await args.fill('{"text": "привет"}');
    await button(page, "Проверить и вызвать").click();
    await expect.poll(() => page.getByText("Вызов отменён.").count()).toBe(1);
    expect(await page.getByRole("alert").count()).toBe(0);
    await button(page, "Проверить и вызвать").click();
    await expect.poll(() => page.getByText("Инструмент вернул ошибку").count()).toBe(1);
    expect(await page.getByText("Вызов отменён.").count()).toBe(0);
    expect(await page.getByLabel("Результат инструмента MCP").textContent()).toBe("сбой");
    await shot(page, "mcp-panel");
    await button(page, "Проверить и вызвать").click();
    await expect
      .poll(() => page.getByRole("alert").textContent())
      .toBe("Подключение изменилось. Проверьте параметры и повторите вызов");
    expect(backend.calls.filter((call) => call.name === "mcp_call").map((call) => call.args)).toEqual(
      Array(3).fill({ connection: 3, tool: "echo", arguments: { text: "привет" } }),
    );
    // Another tool starts from an empty object.
    await page.getByLabel("Инструмент", { exact: true }).selectOption("add");
    expect(await args.inputValue()).toBe("{}");
  });

  it("drops a resource or a call result that answers after another one was chosen", async () => {
    const read = deferred<unknown>();
    const called = deferred<unknown>();
    const { page } = await session.open("mcp", {}, (b) =>
      b
        .on("mcp_connect", mcpConnection(4))
        .on("mcp_read", () => read.promise)
        .on("mcp_call", () => called.promise),
    );
    await connectTo(page, "http://127.0.0.1:9/mcp");
    await page.getByText("Подключено · MCP 2025-06-18").waitFor();
    await button(page, "Открыть ресурс").click();
    await page.getByLabel("Ресурс", { exact: true }).selectOption("file:///plan.md");
    read.resolve({ name: "Заметки", text: "заметки", truncated: false });
    await expect.poll(() => button(page, "Открыть ресурс").isEnabled()).toBe(true);
    expect(await page.getByLabel("Текст ресурса MCP").count()).toBe(0);

    await disclose(page, "Инструменты MCP · 2");
    await button(page, "Проверить и вызвать").click();
    await page.getByLabel("Инструмент", { exact: true }).selectOption("add");
    called.resolve({ name: "echo", text: "эхо", truncated: false, is_error: false });
    await expect.poll(() => button(page, "Проверить и вызвать").isEnabled()).toBe(true);
    expect(await page.getByLabel("Результат инструмента MCP").count()).toBe(0);
  });
});
