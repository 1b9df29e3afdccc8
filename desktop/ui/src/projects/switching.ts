// What switching chats, opening and closing a project do to the page's groups, decided
// without the views.
import type { Workspace } from "../bridge/records";
import type { Change } from "../core/change";
import { merged } from "../core/change";
import { switchChat, type ChatState, type ChatTarget } from "../core/chats";
import type { ProjectOpened } from "./opening";

// A chat switch: the chats saved, the target's messages shown, and what belonged to the chat
// left (typed text, sources, usage, attachment, click confirmation, browser status, task
// panel, starter, Word card, side panel) cleared. Null: the target is the chat shown.
export function chatSwitched(before: ChatState, target: ChatTarget, project: string): Change | null {
  const next = switchChat(before, target, project);
  if (!next) return null;
  return {
    chats: { saved: next.saved, currentId: next.currentId, counter: next.counter },
    conversation: { messages: next.messages, liveSources: null, usage: null, attachment: null },
    composer: { text: "" },
    notices: { confirmation: null, browserStatus: "" },
    task: { panelShown: false },
    view: { starter: null, word: null, panel: null },
  };
}

// The state bound to the open project, as it starts for another project or none.
export const projectReset: Change = {
  composer: { webSearch: false },
  task: { checkCommand: "", snapshot: null, panelShown: false, steps: [], summary: "" },
  project: { notesText: "", openFile: null, edited: "", undoCount: 0, filter: "" },
  targets: { terminalCommand: "", pointer: { x: "", y: "" }, connection: { kind: "browser", target: "" } },
};

// An opening decided by `projectOpened`, after the chat switch it asked for (if any); `typed`
// is the text in the field before the switch.
export function openedChange(opened: ProjectOpened, switched: Change | null, typed: string): Change {
  if (!opened.project) return switched ?? {};
  return merged(
    switched ?? {},
    projectReset,
    opened.keepTyped ? { composer: { text: typed } } : {},
    { project: { project: opened.project, recent: opened.recent } },
    opened.error ? { notices: { error: opened.error } } : {},
  );
}

// A closed project, after the switch to the chat chosen for no project.
export const projectClosed = (switched: Change | null): Change =>
  merged(switched ?? {}, projectReset, { project: { project: null as Workspace | null } });
