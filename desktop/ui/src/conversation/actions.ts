// Chat requests and the page's own exchanges in the chat.
import { call } from "../bridge/commands";
import { attempt } from "../core/lifetime";
import { channel, native } from "../bridge/native";
import type { WebSource } from "../bridge/records";
import { restoredText, type GetPage } from "../core/page";
import type { LocalAction } from "../core/slots";
import { chatRequest, isLocalAddress, KEPT_MESSAGES, type PageMessage } from "../core/message";

export function conversationActions(get: GetPage) {
  // Set at once, before the asking state reaches the next render, so that two sends in one
  // event cannot both start.
  // Not `useAction`: these actions are made once for the page, outside any view's render.
  let busy = false;
  // The root view's actions answer while the page lives.
  const current = () => get().alive();

  // `draft`: the text asks for a Word draft written in the chat.
  async function sendChat(typed: string, draft: boolean) {
    if (busy) return;
    busy = true;
    const { conversation: c, composer, notices, account } = get();
    const previous = c.messages;
    const attachment = c.attachment;
    const { shown, sent } = chatRequest(previous, typed, attachment);
    const wordDraft = (attachment === null && draft) || attachment?.kind === "word";
    const browserAddress =
      attachment?.kind === "page" && attachment.url && isLocalAddress(attachment.url) ? attachment.url : undefined;
    const stream = channel<string>((piece) => c.setStreamed((text) => text + piece));
    const sources = channel<WebSource[]>((list) => c.setLiveSources(list));
    c.setLiveSources(null);
    composer.setText("");
    c.setAsking(true);
    c.setMessages(shown);
    notices.setError("");
    await attempt(
      () =>
        call("ask", {
          messages: sent,
          role: composer.role,
          model: composer.model || null,
          searchQuery: composer.webSearch ? typed : null,
          sources,
          stream,
        }),
      (answer) => {
        const reply: PageMessage = { role: "assistant", content: answer.text };
        if (answer.sources) reply.sources = answer.sources;
        if (browserAddress) reply.browserAddress = browserAddress;
        if (wordDraft) reply.wordDraft = true;
        c.setLiveSources(null);
        c.setMessages((messages) => [...messages, reply]);
        c.setUsage(answer.usage);
        c.setAttachment(null);
        if (answer.truncated) notices.setError("Достигнут предел длины ответа");
      },
      {
        current,
        failed: (text) => {
          notices.setError(text);
          c.setMessages(previous);
          composer.setText((meanwhile) => restoredText(typed, meanwhile));
        },
        end: () => {
          stream.close();
          sources.close();
          busy = false;
          if (current()) {
            c.setStreamed("");
            account.refresh();
            c.setAsking(false);
          }
        },
      },
    );
  }

  async function localExchange(user: string, action: LocalAction) {
    const { conversation: c, notices } = get();
    if (!native || busy || c.asking) return;
    busy = true;
    c.setAsking(true);
    notices.setError("");
    c.setMessages((messages) => [...messages.slice(-KEPT_MESSAGES), { role: "user", content: user, local: true }]);
    const local = (content: string, extra: Partial<PageMessage> = {}) =>
      c.setMessages((messages) => [...messages, { role: "assistant", content, local: true, ...extra }]);
    // The reply, or the failure's text as the reply; the page's lifetime is its only owner.
    await attempt(
      action,
      (answer) => {
        const extra: Partial<PageMessage> = {};
        if (answer.diagnosis) extra.diagnosis = answer.diagnosis;
        if (answer.page) extra.page = answer.page;
        local(answer.content, extra);
      },
      {
        current,
        failed: (text) => local(text),
        end: () => {
          busy = false;
          if (current()) c.setAsking(false);
        },
      },
    );
  }

  // Follows a link of the page open in the browser window; `location` is the page card's.
  function followLink(user: string, label: string, location: string | null) {
    void localExchange(user, async (current) => {
      const page = await call("browser_follow", { label, location });
      if (current()) get().targets.setConnection({ kind: "browser", target: page.url });
      return { content: `Открыта ссылка «${label}».`, page };
    });
  }

  return {
    sendChat: (typed: string, draft: boolean) => void sendChat(typed, draft),
    localExchange: (user: string, action: LocalAction) => void localExchange(user, action),
    followLink,
  };
}

export type ConversationActions = ReturnType<typeof conversationActions>;
