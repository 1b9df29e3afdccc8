import { describe, expect, it } from "vitest";
import type { TaskSnapshot, Workspace } from "../bridge/records";
import { applied } from "../core/change";
import { MAX_UNDO } from "../core/groups/project";
import { taskAnswered } from "./answered";
import { build_task_context, utf8Length } from "./context";
import { acceptedText, chunkLines, reviewChunks } from "./review";

const MARKER = "\n\nКонтекст предыдущих реплик. Выполни текущую задачу выше.\n";
const line = (role: string, content: string) => JSON.stringify({ role, content }) + "\n";

describe("build_task_context", () => {
  it("is the typed text alone without earlier messages", () => {
    expect(build_task_context("Исправь тест", [])).toBe("Исправь тест");
    expect(build_task_context("Исправь тест", [{ role: "user", content: "x", local: true }])).toBe("Исправь тест");
  });

  it("takes the four newest messages that are not local, oldest first, cut to 450 characters", () => {
    const previous = [
      { role: "user" as const, content: "первое" },
      { role: "assistant" as const, content: "второе" },
      { role: "user" as const, content: "локальное", local: true },
      { role: "assistant" as const, content: "я".repeat(500) },
      { role: "user" as const, content: "четвёртое" },
      { role: "assistant" as const, content: "пятое 😀" },
    ];
    expect(build_task_context("Задача", previous)).toBe(
      "Задача" +
        MARKER +
        line("assistant", "второе") +
        line("assistant", "я".repeat(450)) +
        line("user", "четвёртое") +
        line("assistant", "пятое 😀"),
    );
  });

  it("stops before the message that would pass 7,800 bytes, counting UTF-8", () => {
    // Lines of Cyrillic text: two bytes a letter, so counting characters would let through
    // nearly twice the budget.
    const previous = [1, 2, 3].map((n) => ({ role: "user" as const, content: String(n) + "ж".repeat(449) }));
    const lineBytes = utf8Length(line("user", previous[0].content));
    const typed = "a".repeat(7800 - utf8Length(MARKER) - 2 * lineBytes);
    const text = build_task_context(typed, previous);
    expect(utf8Length(text)).toBeLessThanOrEqual(7800);
    expect(text).toBe(typed + MARKER + line("user", previous[1].content) + line("user", previous[2].content));
    const bigger = build_task_context(typed + "a", previous);
    expect(bigger).toBe(typed + "a" + MARKER + line("user", previous[2].content));
  });
});

describe("draft review", () => {
  const current = "a\nb\nc\nd\ne\nf\ng\nh\n";
  const draft = "a\nB\nc\nd\ne\nf\nG\nh\nnew\n";

  it("accepts the chosen chunks only", () => {
    const chunks = reviewChunks(current, draft);
    expect(chunks).toHaveLength(3);
    expect(chunkLines(current, chunks)).toEqual([2, 7, 9]);
    expect(acceptedText(current, draft, chunks, new Set([0, 1, 2]))).toBe(draft);
    expect(acceptedText(current, draft, chunks, new Set())).toBe(current);
    expect(acceptedText(current, draft, chunks, new Set([1]))).toBe("a\nb\nc\nd\ne\nf\nG\nh\n");
    expect(acceptedText(current, draft, chunks, new Set([0, 2]))).toBe("a\nB\nc\nd\ne\nf\ng\nh\nnew\n");
  });

  it("keeps CR LF breaks of a CR LF file", () => {
    const crlf = "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\n";
    const proposed = "one\r\nTWO\r\nthree\r\nfour\r\nfive\r\nsix!\r\n";
    const chunks = reviewChunks(crlf, proposed);
    expect(chunks).toHaveLength(2);
    expect(acceptedText(crlf, proposed, chunks, new Set([0]))).toBe("one\r\nTWO\r\nthree\r\nfour\r\nfive\r\nsix\r\n");
  });

  it("sees a new file as one insertion", () => {
    const chunks = reviewChunks("", "x\ny\n");
    expect(chunks).toHaveLength(1);
    expect(acceptedText("", "x\ny\n", chunks, new Set([0]))).toBe("x\ny\n");
  });
});

describe("a task panel's answer", () => {
  const snapshot = { id: 5, files: ["b.txt"] } as unknown as TaskSnapshot;
  const before = () => ({
    task: { snapshot: null as TaskSnapshot | null },
    project: {
      undoCount: 2,
      project: { path: "/p", label: "p", files: ["a.txt"], branch: null, remembered: true } as Workspace | null,
    },
  });
  const open = { path: "src\\a.txt", hash: "h", text: "a" };

  it.each([
    ["an accepted new file", "c.txt", null, 3, ["a.txt", "c.txt"], null],
    ["an accepted listed file that is open", "src/a.txt", open, 3, ["a.txt", "src/a.txt"], "src\\a.txt"],
    ["a reject or check", null, open, 2, ["a.txt"], null],
  ])("%s", (_name, accepted, openFile, undo, files, reread) => {
    const answered = taskAnswered(openFile, snapshot, accepted);
    const after = applied(before(), answered.change);
    expect([after.task.snapshot, after.project.undoCount, after.project.project?.files, answered.reread]).toEqual([
      snapshot,
      undo,
      files,
      reread,
    ]);
  });

  it("lists an accepted file once, whichever slashes its path has, and stops at the undo limit", () => {
    const start = before();
    start.project.project!.files = ["src\\a.txt"];
    start.project.undoCount = MAX_UNDO;
    const after = applied(start, taskAnswered(null, snapshot, "src/a.txt").change);
    expect([after.project.project?.files, after.project.undoCount]).toEqual([["src\\a.txt"], MAX_UNDO]);
    expect(applied({ project: { project: null } }, taskAnswered(null, snapshot, "a").change).project.project).toBe(
      null,
    );
  });
});
