// The dependencies, terminal and pointer panels against the mock back end.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { deferred, fail } from "./support/backend";
import { settle } from "./support/page";
import { handed, shot, hideView, setInputs, toolSession } from "./support/tools";

const session = toolSession();
const PROJECT = "/home/u/shop";
const button = (page: Page, name: string) => page.getByRole("button", { name, exact: true });
const npmFiles = ["package.json", "package-lock.json", "src/index.js"];

describe("DependenciesPanel", () => {
  it("shows the lock files of the root in table order and copies a command", async () => {
    const { page } = await session.open("dependencies", {
      project: PROJECT,
      files: ["Cargo.lock", "package-lock.json", "pnpm-lock.yaml", "web/package.json"],
    });
    expect(await page.locator(".dependency-command strong").allTextContents()).toEqual([
      "package-lock.json",
      "pnpm-lock.yaml",
      "Cargo.lock",
    ]);
    // A lock without package.json is no npm project: no availability check, no install.
    expect(await button(page, "Установить из Veltra").count()).toBe(0);
    // The test origin is plain http, where the page has no clipboard: copy by hand.
    await button(page, "Скопировать команду").first().click();
    await expect.poll(() => page.getByRole("status").textContent()).toBe("Выделите команду и скопируйте её вручную.");
    await page.evaluate(() => {
      Object.defineProperty(navigator, "clipboard", {
        value: { writeText: async (text: string) => void ((window as any).copied = text) },
      });
    });
    await button(page, "Скопировать команду").nth(2).click();
    await expect.poll(() => page.getByRole("status").textContent()).toBe("Команда скопирована.");
    expect(await page.evaluate(() => (window as any).copied)).toBe("cargo fetch --locked");
  });

  it("says when no lock file is in the root", async () => {
    const { page } = await session.open("dependencies", { project: PROJECT, files: ["web/package-lock.json"] });
    expect(
      await page.getByText("В корне проекта не найден package-lock.json, pnpm-lock.yaml или Cargo.lock.").count(),
    ).toBe(1);
  });

  it("confirms, cancels, shows a failure, offers the confirmation again and installs", async () => {
    const installing = deferred<unknown>();
    const { page, backend } = await session.open("dependencies", { project: PROJECT, files: npmFiles }, (b) =>
      b
        .on("npm_available", true)
        .next("install_npm", fail("Папка node_modules уже существует. Для обновления используйте системный терминал"))
        .next("install_npm", () => installing.promise),
    );
    await button(page, "Установить из Veltra").click();
    expect(
      await page
        .getByText(
          `Veltra загрузит пакеты из публичного реестра npm и создаст node_modules в папке ${PROJECT}. Скрипты пакетов останутся отключены.`,
        )
        .count(),
    ).toBe(1);
    await button(page, "Отмена").click();
    await button(page, "Установить из Veltra").click();
    await button(page, "Подтвердить установку npm").click();
    await expect
      .poll(() => page.getByRole("alert").textContent())
      .toBe("Папка node_modules уже существует. Для обновления используйте системный терминал");
    await button(page, "Установить из Veltra").click();
    await button(page, "Подтвердить установку npm").click();
    await expect.poll(() => page.getByRole("status").textContent()).toBe("Устанавливаем зависимости…");
    expect(await page.getByRole("alert").count()).toBe(0);
    expect(await button(page, "Свернуть зависимости").isDisabled()).toBe(true);
    installing.resolve(null);
    await expect.poll(() => page.getByRole("status").textContent()).toBe("Зависимости установлены в node_modules.");
    expect(await button(page, "Установить из Veltra").isDisabled()).toBe(true);
    expect(await button(page, "Свернуть зависимости").isEnabled()).toBe(true);
    await shot(page, "dependencies-panel");
    expect(backend.calls).toEqual([
      { name: "npm_available", args: {} },
      { name: "install_npm", args: { project: PROJECT } },
      { name: "install_npm", args: { project: PROJECT } },
    ]);
  });

  it("drops an availability answer that arrives after the panel closed", async () => {
    const answer = deferred<boolean>();
    const { page, backend } = await session.open("dependencies", { project: PROJECT, files: npmFiles }, (b) =>
      b.on("npm_available", () => answer.promise),
    );
    await expect.poll(() => backend.names()).toEqual(["npm_available"]);
    await hideView(page);
    answer.resolve(false);
    await settle(page);
    expect(await page.getByText("Для установки из Veltra нужны Node.js и npm.").count()).toBe(0);
  });

  it("asks nothing outside the desktop program", async () => {
    const { page } = await session.open("dependencies", { project: PROJECT, files: npmFiles }, undefined, {
      native: false,
    });
    expect(await page.locator(".dependency-command").count()).toBe(1);
    expect(await button(page, "Установить из Veltra").count()).toBe(0);
  });
});

describe("TerminalPanel", () => {
  it("explains the missing terminal and never runs, asking availability once", async () => {
    const { page, backend } = await session.open(
      "terminal",
      { visible: false, folder: "shop", command: "  ls -la  " },
      (b) => b.on("terminal_available", false),
    );
    await settle(page);
    expect(backend.calls).toEqual([]);
    await setInputs(page, { visible: true });
    await expect
      .poll(() => page.getByText("Для выполнения команд нужна Linux-версия Veltra с bubblewrap.").count())
      .toBe(1);
    expect(await button(page, "Выполнить команду").isDisabled()).toBe(true);
    await shot(page, "terminal-panel");
    await button(page, "Свернуть терминал").click();
    await setInputs(page, { visible: true });
    await settle(page);
    expect(backend.names()).toEqual(["terminal_available"]);
  });

  it("runs the trimmed command with its mode, streams lines and attaches at most 12,000 units", async () => {
    const finished = deferred<unknown>();
    const output = `${"а".repeat(11_999)}😀 и дальше`;
    const { page, backend } = await session.open("terminal", { folder: "shop", command: "" }, (b) =>
      b.on("terminal_available", true).on("run_terminal", () => finished.promise),
    );
    await expect.poll(() => page.getByText("Папка shop. Сетевой доступ отключён.").count()).toBe(1);
    await page.getByLabel("Команда").fill("   ");
    expect(await button(page, "Выполнить команду").isDisabled()).toBe(true);
    await page.getByLabel("Команда").fill("  git status --short \n");
    await page.getByLabel("Доступ к папке").selectOption("workspace_write");
    expect(await page.getByText("Папка shop. Команда может менять файлы. Сетевой доступ отключён.").count()).toBe(1);
    await button(page, "Выполнить команду").click();
    await expect.poll(() => backend.names()).toEqual(["terminal_available", "run_terminal"]);
    const { script, mode, output: sink } = backend.calls[1].args as { script: string; mode: string; output: any };
    expect([script, mode]).toEqual(["git status --short", "workspace_write"]);
    await page.evaluate((id) => {
      (window as any).__MOCK__.deliver(id, "M a.txt");
      (window as any).__MOCK__.deliver(id, "?? b.txt");
    }, sink.__orvane_channel__);
    await expect.poll(() => page.getByLabel("Вывод команды").textContent()).toBe("M a.txt\n?? b.txt");
    expect(await page.getByLabel("Доступ к папке").isDisabled()).toBe(true);
    finished.resolve({ exit_code: null, timed_out: false, output, omitted_lines: 0 });
    await expect.poll(() => page.getByText("Код завершения —").count()).toBe(1);
    // Late lines after the answer are ignored.
    await page.evaluate((id) => (window as any).__MOCK__.deliver(id, "late"), sink.__orvane_channel__);
    await button(page, "Вывод в чат").click();
    const [[kind, text]] = (await handed(page)) as [string, string][];
    expect(kind).toBe("attach");
    expect(text).toBe("а".repeat(11_999));
    expect(await page.getByLabel("Вывод команды").textContent()).toBe(output);
  });
});

describe("PointerPanel", () => {
  it("moves to whole numbers only and shows a refusal as the note", async () => {
    const { page, backend } = await session.open("pointer", { point: { x: "400", y: "-5" } }, (b) =>
      b.on("pointer_click_available", false).next("move_pointer", null).next("move_pointer", fail("Точка вне экранов")),
    );
    await expect.poll(() => backend.names()).toEqual(["pointer_click_available"]);
    expect(await button(page, "Щёлкнуть в этой точке").count()).toBe(0);
    await button(page, "Переместить указатель").click();
    await expect.poll(() => page.getByRole("status").textContent()).toBe("Указатель перемещён в точку 400, -5");
    await setInputs(page, { point: { x: "0", y: "9007199254740993" } });
    await button(page, "Переместить указатель").click();
    await settle(page);
    await setInputs(page, { point: { x: "0", y: "20" } });
    await button(page, "Переместить указатель").click();
    await expect.poll(() => page.getByRole("status").textContent()).toBe("Точка вне экранов");
    expect(backend.calls.slice(1)).toEqual([
      { name: "move_pointer", args: { x: 400, y: -5 } },
      { name: "move_pointer", args: { x: 0, y: 20 } },
    ]);
    await setInputs(page, { point: { x: "", y: "20" } });
    expect(await button(page, "Переместить указатель").isDisabled()).toBe(true);
  });

  it("has no busy state: a second press while a move runs sends a second move", async () => {
    const first = deferred<null>();
    const { page, backend } = await session.open("pointer", { point: { x: "3", y: "4" } }, (b) =>
      b
        .on("pointer_click_available", false)
        .next("move_pointer", () => first.promise)
        .next("move_pointer", null),
    );
    await button(page, "Переместить указатель").click();
    await button(page, "Переместить указатель").click();
    await expect.poll(() => backend.names().filter((name) => name === "move_pointer").length).toBe(2);
    first.resolve(null);
    await expect.poll(() => page.getByRole("status").textContent()).toBe("Указатель перемещён в точку 3, 4");
  });

  it("clicks after the back end's confirmation and tells a declined click", async () => {
    const { page, backend } = await session.open("pointer", { point: { x: "10", y: "20" } }, (b) =>
      b.on("pointer_click_available", true).next("click_pointer", false).next("click_pointer", true),
    );
    await button(page, "Щёлкнуть в этой точке").click();
    await expect.poll(() => page.getByRole("status").textContent()).toBe("Щелчок отменён");
    await button(page, "Щёлкнуть в этой точке").click();
    await expect.poll(() => page.getByRole("status").textContent()).toBe("Щелчок в точке 10, 20");
    await shot(page, "pointer-panel");
    expect(backend.calls.slice(1)).toEqual(Array(2).fill({ name: "click_pointer", args: { x: 10, y: 20 } }));
  });
});
