// Agent tasks from the composer, the task panel and the review of drafts chunk by chunk.
import { describe, expect, it } from "vitest";
import { deferred } from "./support/backend";
import { deliver, field, messageTexts, send, signedIn, usage, whenReady, count } from "./support/chat";
import type { MockBackend } from "./support/backend";
import type { Page } from "playwright-core";
import { pageSession } from "./support/session";
import { taskSnapshot, workspace } from "./support/builders";

const session = pageSession();

const snapshot = taskSnapshot;

function withProject(backend: MockBackend, ...paths: string[]) {
  return signedIn(backend)
    .on("open_workspace", (args) => workspace(args.path as string))
    .onDialog(() => paths.shift() ?? null);
}

async function openProject(page: Page) {
  await whenReady(page);
  await page.getByRole("button", { name: "Открыть папку" }).click();
  await page.locator(".branch").waitFor();
}

describe("an agent task", () => {
  it("shows its progress, stops on request, and ends with its summary and snapshot", async () => {
    const run = deferred<unknown>();
    const served = await session.open({
      prepare: (backend) =>
        withProject(backend, "/home/u/site")
          .next("task_snapshot", null)
          .next("task_snapshot", snapshot({ files: ["a.py"], pending: 1 }))
          .on("task_proposal", { original: null, text: "x\n" })
          .on("start_agent", () => run.promise)
          .on("stop_agent", null),
    });
    const { page, backend } = served;
    await openProject(page);
    await send(page, "Исправь тест");
    await expect.poll(() => count(backend!, "start_agent")).toBe(1);
    const start = backend!.calls.find((call) => call.name === "start_agent")!;
    expect(start.args).toMatchObject({
      role: "coder",
      model: null,
      job: { task: "Исправь тест", mode: "workspace_write", verification: null },
    });
    const progress = page.locator("article.progress-message");
    const stop = progress.getByRole("button");
    await expect.poll(() => progress.textContent()).toBe("Открываем задачу…Остановить");
    expect(await stop.isDisabled()).toBe(true);
    await deliver(page, start.args.events, { kind: "thinking", step: 1, max_steps: 8 });
    await deliver(page, start.args.events, { kind: "tool", label: "Чтение a.py" });
    await expect.poll(() => progress.textContent()).toBe("Чтение a.pyОстановить");
    await stop.click();
    await expect.poll(() => stop.textContent()).toBe("Останавливаем…");
    expect(count(backend!, "stop_agent")).toBe(1);

    run.resolve({
      status: "stopped",
      summary: "Остановлено",
      steps: 2,
      changed: ["a.py"],
      edits: 1,
      usage: usage(5, 6),
    });
    await expect.poll(() => messageTexts(page)).toEqual(["Исправь тест", "Остановлено\n\nПредложенные файлы\na.py"]);
    expect(await page.locator(".usage").textContent()).toBe("Вход 5 · Выход 6");
    await expect
      .poll(() => page.locator(".review-callout").textContent())
      .toBe("Файлов с правками · 1Посмотреть правки");
    expect(count(backend!, "account")).toBe(2);

    // Drafts are open: a second task is refused and the panel shows them.
    await send(page, "Ещё задача");
    await expect
      .poll(() => page.getByRole("alert").locator("span").textContent())
      .toBe("Примите или отклоните черновики предыдущей задачи.");
    expect(count(backend!, "start_agent")).toBe(1);
    expect(await page.getByRole("region", { name: "Текущая задача" }).count()).toBe(1);
    expect(await field(page).inputValue()).toBe("Ещё задача");
  });

  it("shows a task restored by the back end when its project opens", async () => {
    const served = await session.open({
      prepare: (backend) =>
        withProject(backend, "/home/u/site").on(
          "task_snapshot",
          snapshot({ status: null, restored: true, pending: 1, steps: 0, metadata_saved: false }),
        ),
    });
    const { page } = served;
    await openProject(page);
    await page.getByRole("button", { name: "Последняя задача" }).click();
    const panel = page.getByRole("region", { name: "Текущая задача" });
    expect(await panel.getByRole("status").allTextContents()).toEqual([
      "Задача прервана при закрытии",
      "Метаданные задачи пока доступны только в открытом окне.",
      "Проверка ещё не запускалась",
    ]);
    const text = await panel.textContent();
    for (const line of [
      "Сохранилось состояние задачи. Для оставшихся черновиков запустите новую задачу.",
      "Нет открытых черновиков.",
      "Запуск команды доступен в Linux-песочнице.",
      "Восстановлены этапы, результаты проверки и исходный коммит.",
    ])
      expect(text).toContain(line);
    expect(await panel.getByRole("button", { name: "Выполнить проверку" }).count()).toBe(0);
  });
});

describe("draft review", () => {
  const current = "a\nb\nc\nd\ne\nf\n";
  const draft = "a\nB\nc\nd\ne\nF\n";

  it("accepts the chosen chunk only, then closes a new file's draft unwritten", async () => {
    const served = await session.open({
      prepare: (backend) =>
        withProject(backend, "/home/u/site")
          .next("task_snapshot", snapshot({ files: ["a.txt", "new.txt"], pending: 2 }))
          .on("task_proposal", (args) =>
            args.file === "a.txt"
              ? { original: { hash: "h1", text: current }, text: draft }
              : { original: null, text: "x\n" },
          )
          .on("task_accept", snapshot({ files: ["new.txt"], pending: 1, accepted: 1 }))
          .on("task_reject", snapshot({ files: [], pending: 0, accepted: 1, rejected: 1 })),
    });
    const { page, backend } = served;
    await openProject(page);
    await page.getByRole("button", { name: "Посмотреть правки" }).click();
    const review = page.locator(".task-review");
    await expect
      .poll(() => review.locator(".task-chunks label").allTextContents())
      .toEqual(["Правка 1 · строка 2", "Правка 2 · строка 6"]);
    // The editor highlights the same chunks the choices count.
    expect(await review.locator(".cm-merge-b .cm-changedLine").count()).toBe(2);
    const accept = review.getByRole("button", { name: "Принять выбранное" });
    expect(await accept.isDisabled()).toBe(true);
    await review.getByRole("button", { name: "Выбрать все правки" }).click();
    expect(await review.getByRole("button", { name: "Снять выбор" }).count()).toBe(1);
    await review.getByRole("button", { name: "Снять выбор" }).click();
    await review.getByLabel("Правка 2 · строка 6").check();
    await accept.click();
    await expect.poll(() => count(backend!, "task_accept")).toBe(1);
    expect(backend!.calls.find((call) => call.name === "task_accept")!.args).toEqual({
      project: "/home/u/site",
      id: 3,
      file: "a.txt",
      base: "h1",
      text: "a\nb\nc\nd\ne\nF\n",
    });
    await expect.poll(() => review.locator(".diff-labels span").first().textContent()).toBe("Новый файл");
    expect(await page.getByRole("button", { name: "Отменить правку" }).count()).toBe(1);
    expect(await review.getByRole("button", { name: "Выбрать все правки" }).count()).toBe(0);
    expect(await review.getByLabel("Создать файл целиком").count()).toBe(1);
    await review.getByRole("button", { name: "Отклонить черновик" }).click();
    await expect.poll(() => page.locator(".task-panel").textContent()).toContain("Сохранено изменений · 1");
    expect(await page.locator(".task-panel").textContent()).toContain("Отклонено черновиков · 1");
    expect(backend!.calls.filter((call) => call.name === "task_reject").map((call) => call.args)).toEqual([
      { project: "/home/u/site", id: 3, file: "new.txt" },
    ]);
  });

  // Accepting writes the file and reads the open file back: over unsaved typing in the
  // comparison panel that would lose it. The file list may name the file with backslashes.
  it.each([
    { draft: "src\\main.py", opened: "src\\main.py", blocked: true },
    { draft: "src/main.py", opened: "src\\main.py", blocked: true },
    { draft: "src/main.py", opened: "README.md", blocked: false },
  ])("accepting $draft while $opened has unsaved edits: blocked $blocked", async ({ draft: path, opened, blocked }) => {
    const served = await session.open({
      prepare: (backend) =>
        withProject(backend, "/home/u/site")
          .on("task_snapshot", snapshot({ files: [path], pending: 1 }))
          .on("task_proposal", { original: { hash: "h1", text: current }, text: draft })
          .on("read_file", { hash: "h1", text: current }),
    });
    const { page } = served;
    await openProject(page);
    await page.getByRole("button", { name: "Посмотреть правки" }).click();
    const review = page.locator(".task-review");
    await review.getByLabel("Правка 1 · строка 2").check();
    const accept = review.getByRole("button", { name: "Принять выбранное" });
    expect(await accept.isEnabled()).toBe(true);

    await page.getByText("Файлы проекта", { exact: true }).click();
    await page.getByRole("button", { name: opened, exact: true }).click();
    const editor = page.getByRole("complementary", { name: "Сравнение файла" }).locator(".cm-merge-b .cm-content");
    await editor.locator(".cm-line").first().click();
    await page.keyboard.type("x");
    await expect.poll(() => page.getByRole("button", { name: "Применить правки" }).isEnabled()).toBe(true);
    expect(await accept.isDisabled()).toBe(blocked);
    // Back to the text read: nothing unsaved is left to lose.
    await page.keyboard.press("Backspace");
    await expect.poll(() => page.getByRole("button", { name: "Применить правки" }).isDisabled()).toBe(true);
    expect(await accept.isEnabled()).toBe(true);
  });

  // The back end has written the file by the time it answers: the page takes the answer
  // whether or not the panel still shows, and the panel cannot be closed while it waits.
  it("takes an accept that answers after the task panel was hidden", async () => {
    const accepted = deferred<unknown>();
    const served = await session.open({
      prepare: (backend) =>
        withProject(backend, "/home/u/site")
          .next("task_snapshot", snapshot({ files: ["new.txt"], pending: 1 }))
          .on("task_proposal", { original: null, text: "x\n" })
          .on("task_accept", () => accepted.promise),
    });
    const { page, backend } = served;
    await openProject(page);
    await page.getByRole("button", { name: "Посмотреть правки" }).click();
    const review = page.locator(".task-review");
    await review.getByLabel("Создать файл целиком").check();
    await review.getByRole("button", { name: "Принять выбранное" }).click();
    await expect.poll(() => count(backend!, "task_accept")).toBe(1);
    expect(await page.getByRole("button", { name: "Свернуть экран задачи" }).isDisabled()).toBe(true);
    await page.getByRole("button", { name: "Последняя задача" }).click();
    expect(await page.locator(".task-panel").count()).toBe(0);

    accepted.resolve(snapshot({ files: [], pending: 0, accepted: 1 }));
    await expect.poll(() => page.getByRole("button", { name: "Отменить правку" }).count()).toBe(1);
    expect(await page.locator(".review-callout").count()).toBe(0);
    await page.getByText("Файлы проекта", { exact: true }).click();
    expect(await page.getByRole("button", { name: "new.txt", exact: true }).count()).toBe(1);
    await page.getByRole("button", { name: "Последняя задача" }).click();
    await expect.poll(() => page.locator(".task-panel").textContent()).toContain("Сохранено изменений · 1");
  });

  it("drops a proposal that arrives after another project was opened", async () => {
    const late = deferred<unknown>();
    const served = await session.open({
      prepare: (backend) =>
        withProject(backend, "/home/u/site", "/home/u/other")
          .next("task_snapshot", snapshot({ files: ["a.txt"], pending: 1 }))
          .next("task_snapshot", null)
          .on("task_proposal", () => late.promise),
    });
    const { page, backend } = served;
    await openProject(page);
    await page.getByRole("button", { name: "Посмотреть правки" }).click();
    await expect.poll(() => count(backend!, "task_proposal")).toBe(1);
    await page.getByRole("button", { name: "Открыть папку" }).click();
    await expect.poll(() => count(backend!, "task_snapshot")).toBe(2);
    late.resolve({ original: { hash: "h", text: current }, text: draft });
    await page.evaluate(() => new Promise((done) => setTimeout(done, 100)));
    expect(await page.locator(".task-review, .task-panel, .review-callout").count()).toBe(0);
  });
});
