// The cards of the conversation. Each slot is filled by its card's module.
import type { MessageCardProps } from "../core/slots";
import { DiagnosticsCard } from "./DiagnosticsCard";
import { PageCard } from "./PageCard";

export { SourceList } from "./SourceList";
export { StarterCard } from "./StarterCard";
export { WordCard } from "./WordCard";

// A card inside a message: the performance card for `diagnosis`, the page card for `page`.
export function MessageCard({ kind, message, services }: MessageCardProps) {
  if (kind === "diagnosis" && message.diagnosis) return <DiagnosticsCard diagnosis={message.diagnosis} />;
  if (kind === "page" && message.page) return <PageCard page={message.page} services={services} />;
  return null;
}
