// The message cards against the mock back end, with the page's services logged by the
// harness: the starter flow, the Word card, the performance card, the page card and the
// source list.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { PowerDiagnosis, PowerStatus, Workspace } from "../../src/bridge/records";
import { fail } from "./support/backend";
import { account } from "./support/builders";
import { settle } from "./support/page";
import { handed, setInputs, shot, toolSession } from "./support/tools";

const session = toolSession();
const button = (page: Page, name: string) => page.getByRole("button", { name, exact: true });
const logged = async (page: Page, kind: string) =>
  (await handed(page)).filter(([what]) => what === kind).map(([, value]) => value);

const workspace = (path: string): Workspace => ({
  path,
  label: path.split("/").pop()!,
  files: ["index.html"],
  branch: null,
  remembered: true,
});

describe("StarterCard", () => {
  it("creates the project in the chosen folder and starts the typed task only when signed in with quota", async () => {
    const cases = [
      { kind: "godot", task: "Создай игру на Godot", signedIn: true, quotaReached: false, starts: true },
      { kind: "godot", task: "", signedIn: true, quotaReached: false, starts: false },
      { kind: "django", task: "Сделай сайт на django", signedIn: false, quotaReached: false, starts: false },
      { kind: "canvas", task: "Создай игру", signedIn: true, quotaReached: true, starts: false },
    ];
    for (const { kind, task, signedIn, quotaReached, starts } of cases) {
      const row = `${kind} «${task}» ${signedIn} ${quotaReached}`;
      const { page, backend } = await session.open(
        "starter",
        { choice: { kind, task }, account: signedIn ? account() : null, quotaReached },
        (b) => b.on("create_workspace", workspace("/home/u/game")).onDialog(() => "/home/u/game"),
      );
      await button(page, "Выбрать пустую папку").click();
      await expect.poll(() => logged(page, "setProjectBusy"), { message: row }).toEqual([true, false]);
      expect(backend.dialogs, row).toEqual([
        { kind: "open", options: { directory: true, multiple: false, title: "Выберите пустую папку проекта" } },
      ]);
      expect(backend.calls, row).toEqual([{ name: "create_workspace", args: { path: "/home/u/game", starter: kind } }]);
      const title = { django: "Python · Django", canvas: "Браузер · Canvas", godot: "Godot 4 · GDScript" }[kind];
      const message = {
        role: "assistant",
        content:
          `Проект «game» создан на основе ${title}. ` +
          (kind === "canvas" ? "Откройте index.html в браузере." : "Инструкции запуска находятся в README.md."),
        ...(kind === "canvas" ? { previewProject: "/home/u/game" } : {}),
      };
      expect(await logged(page, "adoptProject"), row).toEqual([
        { workspace: workspace("/home/u/game"), messages: [message] },
      ]);
      expect(await logged(page, "setWorkMode"), row).toEqual(["auto"]);
      expect(await logged(page, "setChoice"), row).toEqual([null]);
      expect(await logged(page, "startTask"), row).toEqual(
        starts ? [{ task, mode: "workspace_write", project: "/home/u/game", history: [message] }] : [],
      );
      await page.context().close();
    }
  });

  it("changes the starter, stays open on a failure and does nothing when the dialog is cancelled", async () => {
    let folder: string | null = null;
    const { page, backend } = await session.open("starter", { choice: { kind: "django", task: "" } }, (b) =>
      b
        .on("create_workspace", fail("Шаблон можно создать в пустой папке. Выбранная папка уже содержит файлы."))
        .onDialog(() => folder),
    );
    await page.getByRole("radio", { name: /Браузер · Canvas/ }).check();
    await button(page, "Выбрать пустую папку").click();
    await expect.poll(() => logged(page, "setProjectBusy")).toEqual([true, false]);
    expect(backend.calls).toEqual([]);
    folder = "/home/u/full";
    await button(page, "Выбрать пустую папку").click();
    await expect
      .poll(() => logged(page, "showError"))
      .toEqual(["", "", "Шаблон можно создать в пустой папке. Выбранная папка уже содержит файлы."]);
    expect(backend.calls).toEqual([{ name: "create_workspace", args: { path: "/home/u/full", starter: "canvas" } }]);
    expect(await logged(page, "setChoice")).toEqual([{ kind: "canvas", task: "" }]);
    expect(await page.getByRole("region", { name: "Новый проект" }).count()).toBe(1);
    await setInputs(page, { projectBusy: true });
    expect(await button(page, "Создаём проект…").isDisabled()).toBe(true);
    await shot(page, "starter-card");
  });
});

describe("WordCard", () => {
  const word = (kind: string, generation = 1, text?: string) => ({
    view: { kind, generation, ...(text ? { text } : {}) },
  });

  it("saves a new document and attaches its text, refusing one over 32,000 UTF-8 bytes", async () => {
    const { page, backend } = await session.open("word", word("create", 1, "Черновик"), (b) =>
      b.next("save_word", null).next("save_word", "Отчёт.docx"),
    );
    const text = page.getByLabel("Текст документа");
    expect(await text.inputValue()).toBe("Черновик");
    await button(page, "Сохранить .docx").click();
    await settle(page);
    expect(await page.getByRole("status").count()).toBe(0);
    await button(page, "Сохранить .docx").click();
    await expect.poll(() => page.getByRole("status").textContent()).toBe("Сохранён файл «Отчёт.docx»");
    expect(backend.calls).toEqual(Array(2).fill({ name: "save_word", args: { text: "Черновик" } }));

    // 16,001 Cyrillic letters are fewer than 32,000 characters but 32,002 bytes.
    await text.fill("я".repeat(16_001));
    await button(page, "Добавить текст в чат").click();
    await expect
      .poll(() => page.getByRole("alert").textContent())
      .toBe("Для чата выберите фрагмент текста до 32 Кбайт. Сравнение целых документов доступно в этой карточке.");
    expect(await logged(page, "attach")).toEqual([]);
    await text.fill("я".repeat(16_000));
    await button(page, "Добавить текст в чат").click();
    await expect
      .poll(() => logged(page, "attach"))
      .toEqual([{ label: "Черновик Word", text: "я".repeat(16_000), kind: "word" }]);
    expect(await logged(page, "setWorkMode")).toEqual(["chat"]);
    expect(await logged(page, "close")).toEqual([null]);
    expect(await logged(page, "focusComposer")).toEqual([null]);
  });

  it("edits an opened document and starts afresh when opened again", async () => {
    const { page } = await session.open("word", word("edit"), (b) =>
      b.next("open_word", null).next("open_word", { name: "План.docx", text: "Пункт 1" }),
    );
    expect(await page.getByLabel("Текст документа").count()).toBe(0);
    expect(await button(page, "Сохранить копию .docx").isDisabled()).toBe(true);
    await button(page, "Открыть .docx").click();
    await settle(page);
    expect(await page.getByLabel("Текст документа").count()).toBe(0);
    await page.getByRole("button", { name: /^Открыть \.docx/ }).click();
    await expect.poll(() => page.getByLabel("Текст документа").inputValue()).toBe("Пункт 1");
    expect(await page.getByText("План.docx").count()).toBe(1);
    await setInputs(page, word("edit", 2));
    await expect.poll(() => page.getByLabel("Текст документа").count()).toBe(0);
    expect(await page.getByText("План.docx").count()).toBe(0);
  });

  it("compares two documents: equal texts, a side-by-side difference, and both in the chat", async () => {
    const { page } = await session.open("word", word("compare"), (b) =>
      b
        .next("open_word", { name: "a.docx", text: "один\nдва" })
        .next("open_word", { name: "b.docx", text: "один\nдва" })
        .next("open_word", { name: "c.docx", text: "один\nтри" }),
    );
    const toChat = button(page, "Добавить текст в чат");
    expect(await toChat.isDisabled()).toBe(true);
    expect(await button(page, "Сохранить .docx").count()).toBe(0);
    await page.getByRole("button", { name: /^Выбрать первый документ/ }).click();
    await page.getByText("a.docx").waitFor();
    expect(await toChat.isDisabled()).toBe(true);
    await page.getByRole("button", { name: /^Выбрать второй документ/ }).click();
    await expect.poll(() => page.getByText("Текст документов совпадает").count()).toBe(1);
    expect(await page.locator(".cm-mergeView").count()).toBe(0);
    await page.getByRole("button", { name: /^Выбрать второй документ/ }).click();
    await page.getByRole("group", { name: "Различия в тексте документов" }).locator(".cm-mergeView").waitFor();
    expect(await page.locator(".diff-labels span").allTextContents()).toEqual(["a.docx", "c.docx"]);
    expect(await page.getByLabel("Текст документа").count()).toBe(0);
    await shot(page, "word-card");
    await toChat.click();
    await expect
      .poll(() => logged(page, "attach"))
      .toEqual([
        {
          label: "a.docx и c.docx",
          text: "Исходный документ (a.docx)\nодин\nдва\n\nВторая версия (c.docx)\nодин\nтри",
          kind: "word",
        },
      ]);
  });
});

describe("DiagnosticsCard", () => {
  const plans = [
    { id: "381b4222-f694-41f0-9685-ff5bb260df2e", label: "Сбалансированная" },
    { id: "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c", label: "Высокая производительность" },
    { id: "0a1b2c3d-4e5f-6789-abcd-ef0123456789", label: "Пользовательский план" },
  ];
  const status = (current: number): PowerStatus => ({ kind: "plan", current: plans[current], available: plans });
  const diagnosis = (cpu: number | null, freeKib: number, power: PowerStatus | null): PowerDiagnosis => ({
    data: {
      cpu_percent: cpu,
      memory_total_kib: 16 * 1024 * 1024,
      memory_free_kib: freeKib,
      drive: "C:",
      disk_free_bytes: 120.5 * 1024 ** 3,
      disk_total_bytes: 476.9 * 1024 ** 3,
      startup: ["OneDrive", "Teams"],
    },
    power,
    power_error: power ? null : "Не удалось прочитать план питания",
  });
  const values = (page: Page) => page.locator("dd").allTextContents();
  const engine = (page: Page, value: number) =>
    page.evaluate((n) => new Intl.NumberFormat("ru-RU", { maximumFractionDigits: 1 }).format(n), value);

  it("shows the measurement in the engine's number format and names custom plans by their id", async () => {
    const { page } = await session.open("diagnosis", { diagnosis: diagnosis(null, 8 * 1024 * 1024, status(2)) });
    const [sixteen, eight, free, total] = await Promise.all([16, 8, 120.5, 476.9].map((n) => engine(page, n)));
    expect(await values(page)).toEqual([
      "Нет данных",
      `${eight} ГиБ из ${sixteen} ГиБ`,
      `${free} ГиБ из ${total} ГиБ`,
      "Пользовательский план (0a1b2c3d)",
    ]);
    expect(await page.locator("dt").nth(2).textContent()).toBe("Свободное место C:");
    expect(await page.getByLabel("Другой план питания").locator("option").allTextContents()).toEqual([
      "Выбрать план",
      "Сбалансированная",
      "Высокая производительность",
    ]);
    await page.context().close();

    const broken = await session.open("diagnosis", { diagnosis: diagnosis(5, 1024, null) });
    expect((await values(broken.page))[3]).toBe("Не удалось прочитать план питания");
    expect(await broken.page.getByText("Другие планы питания Windows сейчас недоступны.").count()).toBe(1);
    expect(await button(broken.page, "Применить план").count()).toBe(0);
  });

  it("changes the plan after confirmation, measures again beside the first, and returns to the previous plan", async () => {
    const { page, backend } = await session.open(
      "diagnosis",
      { diagnosis: diagnosis(12, 8 * 1024 * 1024, status(0)) },
      (b) =>
        b
          .next("windows_change_power", null)
          .next("windows_change_power", status(1))
          .next("windows_diagnose", diagnosis(40, 4 * 1024 * 1024, status(1)))
          .next("windows_change_power", status(0))
          .next("windows_diagnose", diagnosis(30, 6 * 1024 * 1024, status(0)))
          .on("open_system_settings", null),
    );
    const apply = button(page, "Применить план");
    expect(await apply.isDisabled()).toBe(true);
    await page.getByLabel("Другой план питания").selectOption(plans[1].id);
    await apply.click();
    await expect.poll(() => page.getByRole("status").textContent()).toBe("Изменение отменено.");
    await apply.click();
    await expect
      .poll(() => page.getByRole("status").textContent())
      .toBe("Настройка проверена. Высокая производительность.");
    await expect.poll(() => values(page).then((shown) => shown[0])).toBe("40% · исходный замер 12%");
    const [eight, four] = await Promise.all([8, 4].map((n) => engine(page, n)));
    expect((await values(page))[1]).toContain(`${four} ГиБ из `);
    expect((await values(page))[1]).toMatch(new RegExp(` · было ${eight} ГиБ$`));
    expect(
      await page
        .getByText("Нагрузка меняется со временем. Сравнивайте замеры при одинаковых запущенных программах.")
        .count(),
    ).toBe(1);
    await shot(page, "diagnostics-card");
    await button(page, "Вернуть прежний план").click();
    await expect.poll(() => page.getByRole("status").textContent()).toBe("Настройка проверена. Сбалансированная.");
    expect(await button(page, "Вернуть прежний план").count()).toBe(0);
    await button(page, "Открыть автозагрузку").click();
    await expect.poll(() => backend.calls.length).toBe(6);
    expect(backend.calls).toEqual([
      { name: "windows_change_power", args: { expected: plans[0].id, target: plans[1].id } },
      { name: "windows_change_power", args: { expected: plans[0].id, target: plans[1].id } },
      { name: "windows_diagnose", args: {} },
      { name: "windows_change_power", args: { expected: plans[1].id, target: plans[0].id } },
      { name: "windows_diagnose", args: {} },
      { name: "open_system_settings", args: { section: "startup" } },
    ]);
  });

  it("speaks of modes for mains power modes and keeps a failure in its own alert line", async () => {
    const modes: PowerStatus = {
      kind: "ac_mode",
      current: { id: "balanced", label: "Сбалансированный" },
      available: [
        { id: "balanced", label: "Сбалансированный" },
        { id: "performance", label: "Производительность" },
      ],
    };
    const { page } = await session.open("diagnosis", { diagnosis: diagnosis(3, 1024, modes) }, (b) =>
      b.on("windows_diagnose", fail("Windows PowerShell не ответил")),
    );
    expect(await page.locator("dt").nth(3).textContent()).toBe("Режим при питании от сети");
    expect(await page.getByLabel("Другой режим питания").locator("option").first().textContent()).toBe("Выбрать режим");
    expect(await button(page, "Применить режим").isDisabled()).toBe(true);
    await button(page, "Повторить замер").click();
    await expect.poll(() => page.getByRole("alert").textContent()).toBe("Windows PowerShell не ответил");
    expect((await values(page))[0]).toBe("3%");
  });
});

describe("PageCard", () => {
  const page_ = {
    location: "loc-1",
    url: "http://127.0.0.1:8000/",
    title: "Главная",
    text: "Добро пожаловать",
    links: ["Далее", "О нас", "далее", "Контакты"].map((label) => ({ label })),
  };

  it("offers only labels that name one link and hands them to the conversation's follow step", async () => {
    const { page, backend } = await session.open("page", { page: page_ }, (b) =>
      b.on("browser_focus", fail("Окно сайта закрыто")),
    );
    const links = page.locator("details[open] .browser-actions button");
    expect(await links.allTextContents()).toEqual(["О нас", "Контакты"]);
    await shot(page, "page-card");
    await button(page, "О нас").click();
    expect(await logged(page, "followLink")).toEqual([
      { user: "Перейти по ссылке «О нас»", label: "О нас", location: "loc-1" },
    ]);
    await button(page, "Показать окно сайта").click();
    await expect.poll(() => logged(page, "showError")).toEqual(["Окно сайта закрыто"]);
    await button(page, "Добавить текст страницы в чат").click();
    expect(await logged(page, "attach")).toEqual([
      {
        label: "Главная",
        text: "http://127.0.0.1:8000/\n\nДобро пожаловать",
        kind: "page",
        url: "http://127.0.0.1:8000/",
      },
    ]);
    expect(await logged(page, "setWorkMode")).toEqual(["chat"]);
    expect(backend.calls).toEqual([{ name: "browser_focus", args: {} }]);
  });

  it("names an untitled page and disables its buttons while asking", async () => {
    const { page } = await session.open("page", { page: { ...page_, title: "", text: "" }, asking: true });
    expect(await page.locator("strong").first().textContent()).toBe("Открытая страница");
    expect(await button(page, "Добавить текст страницы в чат").count()).toBe(0);
    for (const name of ["Показать окно сайта", "О нас", "Контакты"])
      expect(await button(page, name).isDisabled(), name).toBe(true);
  });
});

describe("SourceList", () => {
  it("lists each source by its title or domain and opens its address", async () => {
    const sources = [
      { title: "Статья", url: "https://example.org/a", domain: "example.org" },
      { title: "", url: "https://example.net/b", domain: "example.net" },
    ];
    const { page } = await session.open("sources", { sources });
    expect(await page.locator("summary").textContent()).toBe("Источники · 2");
    expect(await page.locator(".message-action").allTextContents()).toEqual(["Статьяexample.org", "example.net"]);
    await page.locator(".message-action").nth(1).click();
    expect(await logged(page, "open")).toEqual(["https://example.net/b"]);
    await page.context().close();

    const empty = await session.open("sources", { sources: [] });
    expect(await empty.page.locator(".source-empty").textContent()).toBe("Подтверждённых источников нет.");
  });
});
