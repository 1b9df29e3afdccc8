// What opening a project does to the page's groups, decided without the views: which chat
// shows, whether the project-bound state starts afresh, whether the typed text stays, the
// recent list and the notice.
import type { RecentWorkspace, Workspace } from "../bridge/records";
import { slashed } from "../core/page";
import { latestChat, type ChatTarget, type SavedChat } from "../core/chats";

export const MAX_RECENT = 12;

// The chat an opening asks for: a saved one, a new one, or (absent) the project's latest.
export type ChatRequest = SavedChat | "new" | undefined;

export const chatTarget = (chat: SavedChat | "new" | null): ChatTarget =>
  chat === null || chat === "new" ? { kind: "new" } : { kind: "saved", chat };

export interface OpenedBefore {
  open: Workspace | null;
  saved: readonly SavedChat[];
  recent: readonly RecentWorkspace[];
}

export interface ProjectOpened {
  // The chat to switch to; null: the chat shown stays.
  chat: ChatTarget | null;
  // A project other than the open one: its state starts afresh and it becomes the project.
  project: Workspace | null;
  // The text typed before stays in the field (the switch empties it otherwise).
  keepTyped: boolean;
  recent: RecentWorkspace[];
  error: string | null;
}

export function projectOpened(before: OpenedBefore, workspace: Workspace, request: ChatRequest): ProjectOpened {
  const recent = [...before.recent];
  if (before.open && slashed(before.open.path) === slashed(workspace.path))
    return { chat: request ? chatTarget(request) : null, project: null, keepTyped: false, recent, error: null };
  const entry = { path: workspace.path, label: workspace.label };
  return {
    chat: chatTarget(request ?? latestChat(before.saved, workspace.path)),
    project: workspace,
    keepTyped: !before.open && (request === undefined || request === "new"),
    recent: workspace.remembered
      ? [entry, ...recent.filter((item) => item.path !== entry.path)].slice(0, MAX_RECENT)
      : recent,
    error: workspace.remembered ? null : "Папка открыта. Добавить её в недавние проекты не удалось.",
  };
}
