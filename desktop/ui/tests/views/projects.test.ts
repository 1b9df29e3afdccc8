// Projects, chats and the open file: opening folders, switching and forking chats, editing
// a file in the comparison panel, applying and undoing.
import { describe, expect, it } from "vitest";
import { fail } from "./support/backend";
import { recent, workspace } from "./support/builders";
import { answer, field, messageTexts, send, signedIn, whenReady } from "./support/chat";
import { pageSession } from "./support/session";

const session = pageSession();

describe("opening projects", () => {
  it("opens from the dialog and the recent list; keeps typed text only for the first project", async () => {
    const served = await session.open({
      prepare: (backend) =>
        signedIn(backend)
          .on("recent_workspaces", recent("/home/u/old"))
          .on("open_workspace", (args) => workspace(args.path as string, { remembered: false }))
          .on("open_recent_workspace", (args) => workspace(args.path as string))
          .on("task_snapshot", null),
    });
    const { page, backend } = served;
    await whenReady(page);
    backend!.onDialog(() => "/home/u/site");
    await field(page).fill("черновик вопроса");
    await page.getByRole("button", { name: "Открыть папку" }).click();
    await expect.poll(() => page.locator(".branch").textContent()).toBe("main");
    expect(backend!.dialogs).toEqual([
      { kind: "open", options: { directory: true, multiple: false, title: "Открыть папку проекта" } },
    ]);
    expect(await page.getByRole("alert").locator("span").textContent()).toBe(
      "Папка открыта. Добавить её в недавние проекты не удалось.",
    );
    expect(await field(page).inputValue()).toBe("черновик вопроса");
    const names = await page.locator(".sidebar-project-name").allTextContents();
    expect(names).toEqual(["site", "old"]);
    expect(await page.getByRole("button", { name: "Убрать из недавних: site" }).count()).toBe(0);
    expect(backend!.calls.filter((call) => call.name === "task_snapshot").map((call) => call.args)).toEqual([
      { project: "/home/u/site" },
    ]);

    await page.getByRole("button", { name: "old", exact: true }).click();
    await expect.poll(() => page.locator(".sidebar-project.active .sidebar-project-name").textContent()).toBe("old");
    expect(await field(page).inputValue()).toBe("");
    expect(await page.locator(".sidebar-project-name").allTextContents()).toEqual(["old"]);
  });

  it("keeps chats per project: an empty chat is not saved, a fork keeps the messages under a new chat", async () => {
    const served = await session.open({ prepare: (backend) => signedIn(backend).on("ask", answer("Ответ")) });
    const { page } = served;
    await whenReady(page);
    await page.getByRole("button", { name: "Новый чат" }).click();
    expect(await page.locator(".sidebar-chat").count()).toBe(0);
    await send(page, "Первый вопрос");
    await expect.poll(() => messageTexts(page)).toEqual(["Первый вопрос", "Ответ"]);
    await page.getByRole("button", { name: "Разветвить чат" }).click();
    const chats = page.locator(".sidebar-chat");
    await expect.poll(() => chats.count()).toBe(2);
    expect(await chats.nth(0).getAttribute("aria-current")).toBe("page");
    expect(await messageTexts(page)).toEqual(["Первый вопрос", "Ответ"]);
    await page.getByRole("button", { name: "Новый чат" }).click();
    await expect.poll(() => chats.count()).toBe(2);
    expect(await page.locator("article.message").count()).toBe(0);
    await chats.nth(1).click();
    await expect.poll(() => messageTexts(page)).toEqual(["Первый вопрос", "Ответ"]);
  });
});

describe("the open file", () => {
  const crlf = "one\r\ntwo\r\nthree\r\n";

  it("edits a CR LF file in its own line breaks, locks navigation and undo while edited, and reads it back", async () => {
    let onDisk = crlf;
    const served = await session.open({
      prepare: (backend) =>
        signedIn(backend)
          .on("open_workspace", (args) => workspace(args.path as string))
          .on("task_snapshot", null)
          .on("read_file", () => ({ hash: `h${onDisk.length}`, text: onDisk }))
          .on("apply_edit", (args) => {
            onDisk = args.draft as string;
            return null;
          })
          .on("undo_edit", () => {
            onDisk = crlf;
            return { path: "src\\main.py", removed: false };
          }),
    });
    const { page, backend } = served;
    await whenReady(page);
    backend!.onDialog(() => "/home/u/site");
    await page.getByRole("button", { name: "Открыть папку" }).click();
    await page.getByText("Файлы проекта").click();
    await page.getByRole("button", { name: "src\\main.py" }).click();
    const editor = page.locator(".cm-merge-b .cm-content");
    await editor.locator(".cm-line").nth(1).click();
    await page.keyboard.press("End");
    await page.keyboard.type("!");
    const apply = page.getByRole("button", { name: "Применить правки" });
    await expect.poll(() => apply.isEnabled()).toBe(true);
    expect(await page.getByRole("button", { name: "Новый чат", exact: true }).isDisabled()).toBe(true);
    expect(await page.getByRole("button", { name: "README.md" }).isDisabled()).toBe(true);

    await apply.click();
    await expect.poll(() => backend!.names().filter((name) => name === "read_file").length).toBe(2);
    expect(backend!.calls.find((call) => call.name === "apply_edit")!.args).toEqual({
      path: "src\\main.py",
      expected: `h${crlf.length}`,
      original: crlf,
      draft: "one\r\ntwo!\r\nthree\r\n",
    });
    const undo = page.getByRole("button", { name: "Отменить правку" });
    await expect.poll(() => undo.isEnabled()).toBe(true);
    // Typing again: undoing now would read the file back over the unsaved text.
    await editor.locator(".cm-line").first().click();
    await page.keyboard.type("x");
    await expect.poll(() => undo.isDisabled()).toBe(true);
    await page.keyboard.press("Backspace");
    await expect.poll(() => undo.isEnabled()).toBe(true);
    await undo.click();
    await expect.poll(() => backend!.names().filter((name) => name === "read_file").length).toBe(3);
    expect(await undo.count()).toBe(0);
    expect(await editor.textContent()).toBe("onetwothree");
  });

  it("drops a file that an undo deleted from the list, even listed with backslashes", async () => {
    const served = await session.open({
      prepare: (backend) =>
        signedIn(backend)
          .on("open_workspace", (args) => workspace(args.path as string, { files: ["README.md", "notes\\new.md"] }))
          .on("task_snapshot", null)
          .on("read_file", { hash: "h", text: "new\n" })
          .on("read_project_notes", null)
          .on("create_project_notes", null)
          .on("undo_edit", { path: "notes/new.md", removed: true })
          .on("close_workspace", fail("Дождитесь завершения текущей задачи")),
    });
    const { page, backend } = served;
    await whenReady(page);
    backend!.onDialog(() => "/home/u/site");
    await page.getByRole("button", { name: "Открыть папку" }).click();
    await page.getByRole("button", { name: "Инструкции проекта" }).click();
    const notes = page.getByLabel("Текст AGENTS.md");
    await expect
      .poll(() => notes.inputValue())
      .toBe("# Инструкции проекта\n\n## Что учитывать при работе\n\n## Как проверить изменения\n");
    await page.getByRole("button", { name: "Создать AGENTS.md" }).click();
    await page.getByText("Файлы проекта").click();
    await expect
      .poll(() => page.locator(".files button").allTextContents())
      .toEqual(["AGENTS.md", "README.md", "notes\\new.md"]);
    await page.getByRole("button", { name: "notes\\new.md" }).click();
    await page.getByRole("button", { name: "В чат" }).click();
    expect(await page.locator(".attachment code").textContent()).toBe("notes\\new.md");
    await page.getByRole("button", { name: "Отменить правку" }).click();
    await expect.poll(() => page.locator(".files button").allTextContents()).toEqual(["AGENTS.md", "README.md"]);
    expect(await page.locator(".attachment").count()).toBe(0);
    expect(
      await page.getByText("Выберите файл. Правки в правой колонке сохраняются после подтверждения.").count(),
    ).toBe(1);
  });
});
