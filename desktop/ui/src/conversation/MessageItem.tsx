// One message: its text as plain text, the cards it carries, and the buttons derived from it.
import { memo } from "react";
import { MessageCard, SourceList } from "../cards";
import type { PageServices } from "../core/slots";
import { clickOffer, commandButtonLabel, extract_links, extract_shell_blocks } from "./derived";
import type { PageMessage } from "../core/message";

export interface MessageActions {
  openWordCard(text: string): void;
  openGame(project: string): void;
  offerClick(address: string, label: string): void;
  openLink(address: string): void;
  openCommand(command: string): void;
  openSource(url: string): void;
}

export interface MessageItemProps {
  message: PageMessage;
  asking: boolean;
  projectBusy: boolean;
  native: boolean;
  actions: MessageActions;
  services: PageServices;
}

export const MessageItem = memo(function MessageItem({
  message,
  asking,
  projectBusy,
  native,
  actions,
  services,
}: MessageItemProps) {
  const answer = message.role === "assistant" && !message.local;
  const offer = clickOffer(message);
  const links = answer && !message.sources?.length ? extract_links(message.content) : [];
  const commands = answer ? extract_shell_blocks(message.content) : [];
  return (
    <article className={`message ${message.role}`}>
      {message.content}
      {message.diagnosis && <MessageCard kind="diagnosis" message={message} services={services} />}
      {message.page && <MessageCard kind="page" message={message} services={services} />}
      {message.wordDraft && (
        <button
          type="button"
          className="message-action"
          disabled={asking || !native}
          onClick={() => actions.openWordCard(message.content)}
        >
          Подготовить файл Word
        </button>
      )}
      {message.previewProject && (
        <button
          type="button"
          className="message-action"
          disabled={projectBusy || asking}
          onClick={() => actions.openGame(message.previewProject!)}
        >
          Открыть игру
        </button>
      )}
      {message.sources && <SourceList sources={message.sources} open={actions.openSource} />}
      {offer && message.browserAddress && (
        <button
          type="button"
          className="message-action"
          onClick={() => actions.offerClick(message.browserAddress!, offer)}
        >
          Нажать кнопку «{offer}»
        </button>
      )}
      {links.map((link) => (
        <button
          key={link.address}
          type="button"
          className="message-action"
          onClick={() => actions.openLink(link.address)}
        >
          Открыть ссылку {link.host}
        </button>
      ))}
      {commands.map((command, index) => (
        <button key={index} type="button" className="message-action" onClick={() => actions.openCommand(command)}>
          {commandButtonLabel(index)}
        </button>
      ))}
    </article>
  );
});
