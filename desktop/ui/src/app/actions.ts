// The page's actions, made once for the page's life: each feature's own, and the two that
// open the root view's cards. They read the page through `get`.
import type { Starter } from "../bridge/records";
import type { ComposerActions } from "../composer/Composer";
import { composerActions } from "../composer/run";
import { conversationActions } from "../conversation/actions";
import type { GetPage } from "../core/page";
import type { WordCardKind } from "../core/slots";
import { projectActions } from "../projects/actions";
import { navigationActions } from "../projects/navigation";
import { taskActions } from "../tasks/actions";

export function pageActions(get: GetPage) {
  const conversation = conversationActions(get);
  const projects = projectActions(get);
  const tasks = taskActions(get);
  const openWordCard = (kind: WordCardKind, text?: string) => {
    const page = get();
    page.setWord({ kind, text, generation: (page.word?.generation ?? 0) + 1 });
    page.setStarter(null);
    page.setPanel(null);
    page.setMenus((menus) => ({ ...menus, quick: false }));
  };
  const openStarter = (kind: Starter) => {
    const page = get();
    page.setWord(null);
    page.setStarter({ kind, task: "" });
  };
  const navigation = navigationActions(get, projects, openStarter);
  const composer = composerActions(get, { conversation, startTask: tasks.start, openWordCard });
  // What the composer's own buttons and menus do.
  const composerView: ComposerActions = {
    send: composer.send,
    openWordCard,
    openStarter,
    closeProject: navigation.closeProject,
    openEntry: navigation.openEntry,
    openFromDialog: navigation.openFromDialog,
  };
  return { conversation, projects, navigation, tasks, composer, composerView, openWordCard, openStarter };
}

export type PageActions = ReturnType<typeof pageActions>;
