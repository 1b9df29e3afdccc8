// What the root view hands the cards, the panels and the messages: the page's services and
// the messages' actions, each a stable object that always runs the latest render's code.
import { call } from "../bridge/commands";
import { errorText } from "../bridge/errors";
import { native } from "../bridge/native";
import { quotaReached } from "../core/groups/account";
import { isFree, type Page } from "../core/page";
import type { PageServices } from "../core/slots";
import { useStable } from "../core/stable";
import type { MessageActions } from "../conversation/MessageItem";
import type { PageActions } from "./actions";

export function usePageServices(page: Page, actions: PageActions): PageServices {
  const { account, capabilities, chats, composer, conversation, notices, project, targets, task } = page;
  return useStable<PageServices>({
    native,
    asking: conversation.asking,
    free: isFree(page),
    account: account.account,
    quotaReached: quotaReached(account.account),
    project: project.project,
    projectBusy: project.busy,
    setProjectBusy: project.setBusy,
    terminalAvailable: capabilities.terminal,
    voiceTyping: capabilities.voiceTyping,
    chat: chats.currentId,
    showError: notices.setError,
    notices,
    attach: conversation.setAttachment,
    setWorkMode: composer.setWorkMode,
    focusComposer: page.focusComposer,
    connection: targets.connection,
    setConnection: targets.setConnection,
    terminalCommand: targets.terminalCommand,
    setTerminalCommand: targets.setTerminalCommand,
    pointer: targets.pointer,
    setPointer: targets.setPointer,
    openPanel: (next) => page.setPanel(next),
    closePanel: () => page.setPanel(null),
    closeStarterAndTask: () => {
      page.setStarter(null);
      task.setPanelShown(false);
    },
    localExchange: actions.conversation.localExchange,
    followLink: actions.conversation.followLink,
    openProjectFolder: actions.projects.openFolder,
    adoptProject: actions.projects.adopt,
    startTask: (text, mode, path, history) => actions.tasks.start(text, mode, path, history),
  });
}

export function useMessageActions(page: Page, actions: PageActions): MessageActions {
  const { notices, targets, setPanel } = page;
  const showFailure = (failure: unknown) => notices.setError(errorText(failure));
  return useStable<MessageActions>({
    openWordCard: (text) => actions.openWordCard("create", text),
    openGame: (path) => {
      call("open_project_html", { project: path }).catch(showFailure);
    },
    offerClick: (address, label) => notices.setConfirmation({ address, label }),
    openLink: (address) => {
      targets.setConnection({ kind: "browser", target: address });
      setPanel("connections");
    },
    openCommand: (text) => {
      targets.setTerminalCommand(text);
      setPanel("terminal");
    },
    openSource: (url) => {
      targets.setConnection({ kind: "browser", target: url });
      setPanel("connections");
      call("preview_site", { address: url }).catch(showFailure);
    },
  });
}
