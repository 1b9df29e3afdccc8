import { describe, expect, it } from "vitest";
import type { PageMessage } from "../core/message";
import { appendToSaved, latestChat, switchChat, type ChatState } from "../core/chats";
import { draftForFile, isEdited, usesCrLf } from "../core/line_breaks";
import { projectOpened } from "./opening";
import type { Workspace } from "../bridge/records";

describe("line breaks of an edit", () => {
  it.each([
    ["all CR LF", "a\r\nb\r\n", "a\nB\nc\n", "a\r\nB\r\nc\r\n"],
    ["all LF", "a\nb\n", "a\nB\n", "a\nB\n"],
    ["mostly CR LF", "a\r\nb\r\nc\n", "a\nb\n", "a\r\nb\r\n"],
    ["mostly LF", "a\r\nb\nc\n", "a\nb\n", "a\nb\n"],
    ["a tie takes CR LF", "a\r\nb\n", "x\ny", "x\r\ny"],
    ["no breaks at all", "abc", "abc\ndef", "abc\ndef"],
  ])("%s", (_name, read, edited, draft) => expect(draftForFile(read, edited)).toBe(draft));

  it("compares the edited text with the text read, line breaks aside", () => {
    expect(isEdited("a\r\nb\r\n", "a\nb\n")).toBe(false);
    expect(isEdited("a\r\nb\r\n", "a\nb!\n")).toBe(true);
    expect(usesCrLf("x\r\n")).toBe(true);
  });
});

describe("switching chats", () => {
  const messages = (n: number, tag = "m"): PageMessage[] =>
    Array.from({ length: n }, (_, i) => ({ role: "user", content: `${tag}${i}` }));
  const start: ChatState = { saved: [], currentId: 0, counter: 0, messages: messages(25) };

  it("saves the current chat's last 20 messages and shows them again", () => {
    const moved = switchChat(start, { kind: "new" }, "/p")!;
    expect(moved.currentId).toBe(1);
    expect(moved.messages).toEqual([]);
    expect(moved.saved).toEqual([{ id: 0, project: "/p", messages: messages(25).slice(5) }]);
    const back = switchChat(moved, { kind: "saved", chat: moved.saved[0] }, "/p")!;
    expect(back.currentId).toBe(0);
    expect(back.messages).toEqual(messages(25).slice(5));
    expect(back.saved).toEqual([]);
    expect(switchChat(back, { kind: "saved", chat: { id: 0, project: "", messages: [] } }, "")).toBeNull();
  });

  it("does not save an empty chat and drops the oldest beyond 36", () => {
    let state: ChatState = { saved: [], currentId: 0, counter: 0, messages: [] };
    state = switchChat(state, { kind: "new" }, "")!;
    expect(state.saved).toEqual([]);
    for (let i = 0; i < 37; i++) {
      state = { ...state, messages: messages(1, `c${state.currentId}-`) };
      state = switchChat(state, { kind: "new" }, "")!;
    }
    expect(state.saved).toHaveLength(36);
    expect(state.saved[0].id).toBe(37);
    expect(state.saved.at(-1)!.id).toBe(2);
    expect(latestChat(state.saved, "")!.id).toBe(37);
  });

  it("forks with a copy of the last 20 messages under a new id", () => {
    const forked = switchChat({ ...start, counter: 4 }, { kind: "fork" }, "")!;
    expect(forked.currentId).toBe(5);
    expect(forked.counter).toBe(5);
    expect(forked.messages).toEqual(messages(25).slice(5));
    expect(forked.saved.map((chat) => chat.id)).toEqual([0]);
  });
});

describe("an answer for a chat switched away from", () => {
  const exchange: PageMessage[] = [
    { role: "user", content: "q" },
    { role: "assistant", content: "a" },
  ];
  const chat = (id: number, n: number) => ({
    id,
    project: "",
    messages: Array.from({ length: n }, (_, i): PageMessage => ({ role: "user", content: `${id}:${i}` })),
  });

  it("goes to that chat only, after its last 18 messages", () => {
    const saved = [chat(1, 20), chat(2, 3)];
    const next = appendToSaved(saved, 1, exchange);
    expect(next[0].messages.length).toBe(20);
    expect(next[0].messages.slice(0, 1)).toEqual([{ role: "user", content: "1:2" }]);
    expect(next[0].messages.slice(-2)).toEqual(exchange);
    expect(next[1]).toBe(saved[1]);
    expect(appendToSaved(saved, 9, exchange)).toEqual(saved);
  });
});

describe("opening a project", () => {
  const site = (over: Partial<Workspace> = {}): Workspace => ({
    path: "/home/u/site",
    label: "site",
    files: [],
    branch: null,
    remembered: true,
    ...over,
  });
  const siteChat = { id: 4, project: "/home/u/site", messages: [{ role: "user" as const, content: "q" }] };
  const recent = [
    { path: "/home/u/other", label: "other" },
    { path: "/home/u/site", label: "site" },
  ];

  it.each([
    ["without a project, its latest chat", null, undefined, { kind: "saved", chat: siteChat }, true],
    ["without a project, a new chat", null, "new" as const, { kind: "new" }, true],
    ["over another project", site({ path: "/home/u/other" }), undefined, { kind: "saved", chat: siteChat }, false],
  ])("%s: switches chat, starts afresh and puts it first", (_name, open, request, chat, keepTyped) => {
    const opened = projectOpened({ open, saved: [siteChat], recent }, site(), request);
    expect(opened).toEqual({
      chat,
      project: site(),
      keepTyped,
      recent: [
        { path: "/home/u/site", label: "site" },
        { path: "/home/u/other", label: "other" },
      ],
      error: null,
    });
  });

  it("keeps the open project's state when it is opened again, switching only to a requested chat", () => {
    const open = site({ path: "C:\\u\\site" });
    const again = projectOpened({ open, saved: [], recent }, site({ path: "C:/u/site" }), undefined);
    expect([again.chat, again.project]).toEqual([null, null]);
    expect(projectOpened({ open, saved: [], recent }, site({ path: "C:/u/site" }), "new").chat).toEqual({
      kind: "new",
    });
  });

  it("leaves the recent list alone and says so when the folder could not be remembered", () => {
    const opened = projectOpened(
      { open: null, saved: [], recent },
      site({ path: "/tmp/x", remembered: false }),
      undefined,
    );
    expect([opened.recent, opened.error, opened.chat]).toEqual([
      recent,
      "Папка открыта. Добавить её в недавние проекты не удалось.",
      { kind: "new" },
    ]);
  });
});
