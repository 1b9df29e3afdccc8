// The cards of the conversation. Each slot is filled by its card's module.
import type { MessageCardProps, SourceListProps, StarterCardProps, WordCardProps } from "../app/slots";

export function MessageCard(_props: MessageCardProps) {
  return null;
}

export function SourceList(_props: SourceListProps) {
  return null;
}

export function StarterCard(_props: StarterCardProps) {
  return null;
}

export function WordCard(_props: WordCardProps) {
  return null;
}
