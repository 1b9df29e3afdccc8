// What the navigator and the project menu do with a project entry or a chat. Each does
// nothing while the page is not free: an answer, project work or an edited file would be
// disturbed by it.
import type { Starter } from "../bridge/records";
import type { SavedChat } from "../core/chats";
import { isFree, slashed, type GetPage } from "../core/page";
import type { ProjectActions } from "./actions";
import type { ProjectEntry } from "./entries";

export function navigationActions(get: GetPage, projects: ProjectActions, openStarter: (kind: Starter) => void) {
  const whenFree =
    <A extends unknown[]>(act: (...args: A) => void) =>
    (...args: A) => {
      if (isFree(get())) act(...args);
    };
  return {
    newChat: whenFree(projects.newChat),
    fork: whenFree(projects.fork),
    closeProject: whenFree(() => projects.close()),
    forget: whenFree((entry: ProjectEntry) => projects.forget(entry.path)),
    createProject: whenFree(() => openStarter("django")),
    // The open project's entry goes back to the field.
    openEntry: whenFree((entry: ProjectEntry) => {
      if (entry.active) get().focusComposer();
      else projects.openRecent(entry.path);
    }),
    newChatIn: whenFree((entry: ProjectEntry) => {
      if (entry.active) projects.newChat();
      else projects.openRecent(entry.path, "new");
    }),
    // A chat of the open project (or, with none open, a chat without one) switches in place;
    // another project's chat opens its project.
    openChat: whenFree((chat: SavedChat) => {
      const open = get().project.project;
      if (open ? slashed(chat.project) === slashed(open.path) : chat.project === "")
        projects.switchTo({ kind: "saved", chat });
      else if (chat.project !== "") projects.openRecent(chat.project, chat);
      else projects.close(chat);
    }),
    openFromDialog: projects.openFromDialog,
    openNotes: projects.openNotes,
    readFile: projects.readFile,
  };
}

export type NavigationActions = ReturnType<typeof navigationActions>;
