import { describe, expect, it } from "vitest";
import type { Workspace } from "../bridge/records";
import { applied } from "../core/change";
import type { PageMessage } from "../core/message";
import { projectOpened } from "./opening";
import { chatSwitched, openedChange, projectClosed } from "./switching";

const site = (over: Partial<Workspace> = {}): Workspace => ({
  path: "/home/u/site",
  label: "site",
  files: ["a.txt"],
  branch: null,
  remembered: true,
  ...over,
});
const said = (content: string): PageMessage[] => [{ role: "user", content }];

// A page in the middle of work: every field a transition may touch holds something.
const busyPage = () => ({
  chats: { saved: [{ id: 7, project: "/home/u/site", messages: said("old") }], currentId: 2, counter: 7 },
  conversation: {
    messages: said("now"),
    liveSources: [],
    usage: { input_tokens: 1, output_tokens: 2 } as never,
    attachment: { name: "a.txt" } as never,
  },
  composer: { text: "typed", webSearch: true },
  notices: { confirmation: { x: 1 } as never, browserStatus: "Нажато", error: "" },
  task: { snapshot: { id: 3 } as never, panelShown: true, steps: ["s"], summary: "done", checkCommand: "make" },
  project: {
    project: site({ path: "/home/u/other", label: "other" }) as Workspace | null,
    recent: [] as { path: string; label: string }[],
    notesText: "# notes",
    openFile: { path: "a.txt", hash: "h", text: "a" },
    edited: "b",
    undoCount: 3,
    filter: "a",
  },
  targets: {
    terminalCommand: "ls",
    pointer: { x: "1", y: "2" },
    connection: { kind: "ssh" as "ssh" | "browser", target: "host" },
  },
  view: { panel: "diff" as never, starter: { id: "s" } as never, word: { kind: "x" } as never },
});

const chatLeft = {
  liveSources: null,
  usage: null,
  attachment: null,
};
const projectFresh = {
  task: { snapshot: null, panelShown: false, steps: [], summary: "", checkCommand: "" },
  project: { notesText: "", openFile: null, edited: "", undoCount: 0, filter: "" },
  targets: { terminalCommand: "", pointer: { x: "", y: "" }, connection: { kind: "browser", target: "" } },
};

describe("switching chats", () => {
  it("shows the target's messages and clears what belonged to the chat left, keeping the project's state", () => {
    const before = busyPage();
    const change = chatSwitched(
      { ...before.chats, messages: before.conversation.messages },
      { kind: "saved", chat: before.chats.saved[0] },
      "/home/u/other",
    )!;
    const after = applied(before, change);
    expect(after.chats).toEqual({
      saved: [{ id: 2, project: "/home/u/other", messages: said("now") }],
      currentId: 7,
      counter: 7,
    });
    expect(after.conversation).toEqual({ messages: said("old"), ...chatLeft });
    expect(after.composer).toEqual({ text: "", webSearch: true });
    expect(after.notices).toEqual({ confirmation: null, browserStatus: "", error: "" });
    expect(after.task).toEqual({ ...before.task, panelShown: false });
    expect(after.view).toEqual({ panel: null, starter: null, word: null });
    expect([after.project, after.targets]).toEqual([before.project, before.targets]);
  });

  it("changes nothing when the target is the chat shown", () => {
    const before = busyPage();
    const shown = { id: 2, project: "", messages: [] };
    expect(chatSwitched({ ...before.chats, messages: [] }, { kind: "saved", chat: shown }, "")).toBeNull();
  });
});

describe("opening and closing a project's groups", () => {
  const open = (request: "new" | undefined) => {
    const before = busyPage();
    const opened = projectOpened(
      { open: before.project.project, saved: [], recent: before.project.recent },
      site(),
      request,
    );
    const switched = chatSwitched(
      { ...before.chats, messages: before.conversation.messages },
      opened.chat!,
      "/home/u/other",
    );
    return { before, after: applied(before, openedChange(opened, switched, before.composer.text)) };
  };

  it("starts the new project afresh after the switch, emptying the field over another project", () => {
    const { before, after } = open(undefined);
    expect(after.project).toEqual({
      ...projectFresh.project,
      project: site(),
      recent: [{ path: "/home/u/site", label: "site" }],
    });
    expect([after.task, after.targets]).toEqual([projectFresh.task, projectFresh.targets]);
    expect(after.composer).toEqual({ text: "", webSearch: false });
    expect(after.conversation).toEqual({ messages: [], ...chatLeft });
    expect(after.chats.saved.map((chat) => chat.id)).toEqual([2, 7]);
    expect(after.notices.error).toBe(before.notices.error);
  });

  it("keeps the typed text when no project was open", () => {
    const before = busyPage();
    before.project.project = null;
    const opened = projectOpened({ open: null, saved: [], recent: [] }, site({ remembered: false }), undefined);
    const switched = chatSwitched({ ...before.chats, messages: [] }, opened.chat!, "");
    const after = applied(before, openedChange(opened, switched, "typed"));
    expect([after.composer.text, after.project.project, after.notices.error]).toEqual([
      "typed",
      site({ remembered: false }),
      "Папка открыта. Добавить её в недавние проекты не удалось.",
    ]);
  });

  it("changes only the chat when the open project is opened again", () => {
    const before = busyPage();
    before.project.project = site();
    const opened = projectOpened({ open: site(), saved: [], recent: [] }, site(), undefined);
    expect(applied(before, openedChange(opened, null, "typed"))).toEqual(before);
  });

  it("closing forgets the project and its state after the switch", () => {
    const before = busyPage();
    const switched = chatSwitched({ ...before.chats, messages: [] }, { kind: "new" }, "/home/u/other");
    const after = applied(before, projectClosed(switched));
    expect(after.project).toEqual({ ...projectFresh.project, project: null, recent: [] });
    expect([after.task, after.targets, after.composer]).toEqual([
      projectFresh.task,
      projectFresh.targets,
      { text: "", webSearch: false },
    ]);
  });
});
