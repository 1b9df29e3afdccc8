// What a send does: a Word card, a composer command, a starter card, an agent task or a chat
// request, decided in that order.
import { call } from "../bridge/commands";
import { native, saveDialog } from "../bridge/native";
import { quotaReached } from "../core/groups/account";
import { attempt } from "../core/lifetime";
import { restoredText, type GetPage } from "../core/page";
import type { WordCardKind } from "../core/slots";
import type { ConversationActions } from "../conversation/actions";
import { effectiveMode, withExchange, type PageMessage } from "../core/message";
import { appendToSaved } from "../core/chats";
import type { ComposerCommand } from "./commands";
import { parse_composer_command } from "./commands";
import { suggested_file_name } from "../panels/file_name";
import { detect_starter_intent, detect_word_intent } from "./intents";

export interface RunDeps {
  conversation: ConversationActions;
  startTask(
    task: string,
    mode: "read_only" | "workspace_write",
    project: string,
    history: ReturnType<GetPage>["conversation"]["messages"],
  ): void;
  openWordCard(kind: WordCardKind, text?: string): void;
}

export function composerActions(get: GetPage, deps: RunDeps) {
  const { localExchange, followLink } = deps.conversation;

  function carryOut(command: ComposerCommand, typed: string) {
    const page = get();
    const { targets, composer } = page;
    switch (command.kind) {
      case "terminal":
        targets.setTerminalCommand(command.command);
        page.setPanel("terminal");
        return;
      case "pointer":
        targets.setPointer(command.point);
        page.setPanel("pointer");
        return;
      case "mode":
        composer.setWorkMode(command.mode);
        composer.setText(command.task);
        page.focusComposer();
        return;
      case "connection":
        targets.setConnection({ kind: command.tool, target: command.target });
        page.setPanel("connections");
        return;
      case "help":
        page.setMenus((menus) => ({ ...menus, settings: true, help: true }));
        return;
      case "settings": {
        if (!native) return;
        // The two messages belong to the chat that asked, even when another one shows by then.
        const asked = page.chats.currentId;
        void attempt(
          () => call("open_system_settings", { section: command.section }),
          () => {
            const now = get();
            const exchange: PageMessage[] = [
              { role: "user", content: typed },
              { role: "assistant", content: `Открыт раздел Windows «${command.label}».` },
            ];
            if (now.chats.currentId === asked)
              now.conversation.setMessages((messages) => withExchange(messages, exchange));
            else now.chats.setSaved((saved) => appendToSaved(saved, asked, exchange));
          },
          {
            current: () => get().alive(),
            failed: (text) => {
              const now = get();
              if (now.chats.currentId === asked) now.composer.setText((meanwhile) => restoredText(typed, meanwhile));
              now.notices.setError(text);
            },
          },
        );
        return;
      }
      case "performance":
        localExchange(typed, async () => ({
          content: "Диагностика Windows завершена.",
          diagnosis: await call("windows_diagnose"),
        }));
        return;
      case "browser_read":
        localExchange(typed, async (current) => {
          const read = await call("browser_read", { address: command.address ?? null });
          if (current()) get().targets.setConnection({ kind: "browser", target: read.url });
          return { content: "Страница открыта.", page: read };
        });
        return;
      case "browser_follow":
        followLink(typed, command.label, null);
        return;
      case "browser_fill":
        localExchange(`Заполнить поле «${command.label}»`, async () => {
          const filled = await call("browser_fill_named", { label: command.label, value: command.value });
          return {
            content: filled
              ? `Поле «${command.label}» заполнено. Проверьте форму в окне сайта перед отправкой.`
              : "Заполнение отменено.",
          };
        });
        return;
      case "browser_download":
        localExchange("Скачать файл с сайта", async () => {
          const defaultPath = suggested_file_name(command.address);
          const destination = await saveDialog({ title: "Сохранить файл с сайта", defaultPath });
          if (destination === null) return { content: "Скачивание отменено." };
          await call("save_browser_file", { address: command.address, destination, browserSession: false });
          return { content: "Файл сохранён в выбранную папку." };
        });
        return;
    }
  }

  // Enter or the send button. The caller has checked that sending is enabled.
  function send() {
    const page = get();
    const { composer, conversation: c, project } = page;
    const typed = composer.text.trim();
    if (typed === "" || c.asking) return;
    const wordIntent = c.attachment === null ? detect_word_intent(typed) : null;
    if (wordIntent !== null && wordIntent !== "draft") {
      if (native) deps.openWordCard(wordIntent);
      return;
    }
    const command = parse_composer_command(typed);
    if (command) {
      composer.setText("");
      carryOut(command, typed);
      return;
    }
    const open = project.project;
    if (!open && composer.workMode === "auto" && c.attachment === null && !composer.webSearch) {
      const starter = detect_starter_intent(typed);
      if (starter) {
        page.setStarter({ kind: starter, task: typed });
        return;
      }
    }
    const signedIn = page.account.account !== null;
    const quota = quotaReached(page.account.account);
    const mode = effectiveMode({
      workMode: composer.workMode,
      wordIntent,
      projectOpen: open !== null,
      attached: c.attachment !== null,
      webSearch: composer.webSearch,
    });
    if (mode !== "chat") {
      if (signedIn && open && !project.busy && !project.fileEdited && !quota)
        deps.startTask(typed, mode, open.path, c.messages);
      return;
    }
    if (signedIn && !quota && (!composer.webSearch || composer.quote?.web_search))
      deps.conversation.sendChat(typed, wordIntent === "draft");
  }

  return { send, carryOut };
}
