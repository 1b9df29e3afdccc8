// Conversation group: the current chat's messages, the answer while it streams, the usage of
// the last answer, the asking flag and the attachment of the next request.
import { useState } from "react";
import type { Usage, WebSource } from "../../bridge/records";
import type { Attachment, PageMessage } from "../message";

export function useConversationState() {
  const [messages, setMessages] = useState<PageMessage[]>([]);
  const [streamed, setStreamed] = useState("");
  const [liveSources, setLiveSources] = useState<WebSource[] | null>(null);
  const [usage, setUsage] = useState<Usage | null>(null);
  const [asking, setAsking] = useState(false);
  const [attachment, setAttachment] = useState<Attachment | null>(null);
  return {
    messages,
    setMessages,
    streamed,
    setStreamed,
    liveSources,
    setLiveSources,
    usage,
    setUsage,
    asking,
    setAsking,
    attachment,
    setAttachment,
  };
}

export type ConversationState = ReturnType<typeof useConversationState>;

// Below the composer: "Вход N · Выход M", a count the server did not report left out.
export function usageLine(usage: Usage | null): string {
  if (!usage) return "";
  const parts: string[] = [];
  if (usage.tokens_in !== null) parts.push(`Вход ${usage.tokens_in}`);
  if (usage.tokens_out !== null) parts.push(`Выход ${usage.tokens_out}`);
  return parts.join(" · ");
}
