// Opening, closing and forgetting projects, switching chats, and the open file: reading it,
// applying an edit, undoing, and the project instructions.
import { call } from "../bridge/commands";
import { attempt } from "../core/lifetime";
import { openDialog } from "../bridge/native";
import type { TaskSnapshot, Workspace } from "../bridge/records";
import { taskAnswered as answeredChange } from "../tasks/answered";
import { MAX_UNDO } from "../core/groups/project";
import { isFree, slashed, type GetPage } from "../core/page";
import { latestChat, type ChatTarget, type SavedChat } from "../core/chats";
import { draftForFile, lfText } from "../core/line_breaks";
import { chatTarget, projectOpened, type ChatRequest } from "./opening";
import { chatSwitched, openedChange, projectClosed } from "./switching";
import { applyChange, type Change } from "../core/change";

export const NOTES_TEMPLATE = "# Инструкции проекта\n\n## Что учитывать при работе\n\n## Как проверить изменения\n";

export function projectActions(get: GetPage) {
  // A chat switch's change applied, the project menu closed and the field focused.
  function applySwitch(switched: Change | null) {
    if (!switched) return;
    const page = get();
    page.setMenus((menus) => ({ ...menus, project: false }));
    page.focusComposer();
  }

  const switched = (target: ChatTarget) => {
    const { chats, conversation, project } = get();
    const before = {
      saved: chats.saved,
      currentId: chats.currentId,
      counter: chats.counter,
      messages: conversation.messages,
    };
    return chatSwitched(before, target, project.project?.path ?? "");
  };

  function switchTo(target: ChatTarget) {
    const change = switched(target);
    if (change) applyChange(get(), change);
    applySwitch(change);
  }

  function takeOpened(workspace: Workspace, request: ChatRequest) {
    const page = get();
    const opened = projectOpened(
      { open: page.project.project, saved: page.chats.saved, recent: page.project.recent },
      workspace,
      request,
    );
    const change = opened.chat ? switched(opened.chat) : null;
    applyChange(page, openedChange(opened, change, page.composer.text));
    applySwitch(change);
  }

  const current = () => get().alive();
  // A project operation: the project busy and the error text cleared while it runs; a
  // failure's text goes to the error notice.
  const projectStep = <T>(work: () => Promise<T>, done: (value: T) => void | Promise<void>, failed?: () => void) =>
    attempt(work, done, {
      begin: () => {
        get().project.setBusy(true);
        get().notices.setError("");
      },
      current,
      failed: (text) => {
        failed?.();
        get().notices.setError(text);
      },
      end: () => {
        if (current()) get().project.setBusy(false);
      },
    });

  const open = (path: string, via: "open_workspace" | "open_recent_workspace", request?: ChatRequest) =>
    projectStep(
      () => call(via, { path }),
      (workspace) => takeOpened(workspace, request),
    );

  // The dialog's failure also ends the busy state; a cancelled dialog ends it quietly.
  async function openFromDialog() {
    if (!isFree(get())) return;
    await attempt(
      () => openDialog({ directory: true, multiple: false, title: "Открыть папку проекта" }),
      async (chosen) => {
        if (typeof chosen === "string") await open(chosen, "open_workspace");
        else get().project.setBusy(false);
      },
      {
        begin: () => get().project.setBusy(true),
        current,
        failed: (text) => {
          get().notices.setError(text);
          get().project.setBusy(false);
        },
      },
    );
  }

  async function close(request: SavedChat | null) {
    if (!get().project.project) {
      if (request) switchTo(chatTarget(request));
      return;
    }
    await projectStep(
      () => call("close_workspace"),
      () => {
        const change = switched(chatTarget(request ?? latestChat(get().chats.saved, "")));
        applyChange(get(), projectClosed(change));
        applySwitch(change);
      },
    );
  }

  const forget = (path: string) =>
    attempt(
      () => call("forget_workspace", { path }),
      () => {
        get().project.setRecent((list) => list.filter((entry) => entry.path !== path));
        get().chats.setSaved((saved) => saved.filter((chat) => chat.project !== path));
      },
      { current, failed: (text) => get().notices.setError(text) },
    );

  const readFile = (path: string, closeOnFailure = false) =>
    projectStep(
      () => call("read_file", { path }),
      (file) => {
        get().project.setOpenFile({ path, hash: file.hash, text: file.text });
        get().project.setEdited(lfText(file.text));
        get().setPanel("diff");
      },
      () => {
        if (closeOnFailure) get().project.setOpenFile(null);
      },
    );

  const raiseUndo = () => get().project.setUndoCount((count) => Math.min(MAX_UNDO, count + 1));

  async function applyEdit() {
    const { project } = get();
    const file = project.openFile;
    if (!file) return;
    const draft = draftForFile(file.text, project.edited);
    await projectStep(
      () => call("apply_edit", { path: file.path, expected: file.hash, original: file.text, draft }),
      async () => {
        raiseUndo();
        await readFile(file.path);
      },
    );
  }

  const undo = () =>
    projectStep(
      () => call("undo_edit"),
      async (undone) => {
        const page = get();
        page.project.setUndoCount((count) => Math.max(0, count - 1));
        const file = page.project.openFile;
        if (undone?.removed) {
          const removed = slashed(undone.path);
          page.project.setProject(
            (open) => open && { ...open, files: open.files.filter((path) => slashed(path) !== removed) },
          );
          if (file && slashed(file.path) === removed) {
            page.project.setOpenFile(null);
            page.project.setEdited("");
            page.conversation.setAttachment(null);
          }
        } else if (file) {
          await readFile(file.path);
        }
      },
    );

  const openNotes = () =>
    projectStep(
      () => call("read_project_notes"),
      (notes) => {
        if (notes) {
          get().project.setOpenFile({ path: "AGENTS.md", hash: notes.hash, text: notes.text });
          get().project.setEdited(lfText(notes.text));
          get().setPanel("diff");
        } else {
          get().project.setNotesText(NOTES_TEMPLATE);
          get().setPanel("notes");
        }
      },
    );

  async function createNotes() {
    const { project, conversation } = get();
    if (!project.project || conversation.asking || project.busy || project.notesText.trim() === "") return;
    await projectStep(
      () => call("create_project_notes", { text: project.notesText }),
      async () => {
        raiseUndo();
        get().project.setProject(
          (open) =>
            open && (open.files.includes("AGENTS.md") ? open : { ...open, files: ["AGENTS.md", ...open.files] }),
        );
        get().project.setNotesText("");
        get().setPanel("diff");
        await readFile("AGENTS.md");
      },
    );
  }

  // An answer of the task panel, taken while the project that asked is still open; an
  // accepted file's open copy is read again.
  function taskAnswered(snapshot: TaskSnapshot, accepted: string | null) {
    const page = get();
    const answered = answeredChange(page.project.openFile, snapshot, accepted);
    applyChange(page, answered.change);
    if (answered.reread !== null) void readFile(answered.reread, true);
  }

  return {
    switchTo,
    newChat: () => switchTo({ kind: "new" }),
    fork: () => switchTo({ kind: "fork" }),
    takeOpened,
    adopt(workspace: Workspace, messages: ReturnType<GetPage>["conversation"]["messages"]) {
      takeOpened(workspace, "new");
      get().conversation.setMessages(messages);
    },
    openFolder: (path: string) => {
      if (isFree(get())) void open(path, "open_workspace");
    },
    openFromDialog: () => void openFromDialog(),
    openRecent: (path: string, request?: ChatRequest) => void open(path, "open_recent_workspace", request),
    close: (request: SavedChat | null = null) => void close(request),
    forget: (path: string) => void forget(path),
    readFile: (path: string) => void readFile(path),
    applyEdit: () => void applyEdit(),
    undo: () => void undo(),
    openNotes: () => void openNotes(),
    createNotes: () => void createNotes(),
    closeNotes: () => {
      get().project.setNotesText("");
      get().setPanel("diff");
    },
    taskAnswered,
  };
}

export type ProjectActions = ReturnType<typeof projectActions>;
