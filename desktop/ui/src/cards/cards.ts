// Rules of the message cards that need no view: number and name forms of the performance
// card, the page card's link labels, the Word card's chat text and the source labels.
import type { PowerPlan, WebSource, WordDocument } from "../bridge/records";

// Sizes in the Russian number format; chromium and WebKit may group digits differently, so
// the engine's own formatter decides.
const gib = new Intl.NumberFormat("ru-RU", { maximumFractionDigits: 1 });

export const bytesText = (bytes: number) => `${gib.format(bytes / 1024 ** 3)} ГиБ`;
export const kibText = (kib: number) => bytesText(kib * 1024);

const CUSTOM_PLAN = "Пользовательский план";

// Several custom plans share one label; the start of the id tells them apart.
export function planName(plan: PowerPlan): string {
  return plan.label === CUSTOM_PLAN ? `${plan.label} (${plan.id.slice(0, 8)})` : plan.label;
}

// Labels that name exactly one link: those that occur once among the page's links when
// compared in lower case.
export function uniqueLinkLabels(links: readonly { label: string }[]): string[] {
  const counts = new Map<string, number>();
  for (const { label } of links) counts.set(label.toLowerCase(), (counts.get(label.toLowerCase()) ?? 0) + 1);
  return links.map(({ label }) => label).filter((label) => counts.get(label.toLowerCase()) === 1);
}

// A longer text goes to the chat in parts the user chooses.
export const WORD_CHAT_BYTES = 32_000;

export interface WordChat {
  label: string;
  text: string;
}

// What "Добавить текст в чат" attaches: both documents in the comparison, else the card's text.
export function wordChat(
  first: WordDocument | null,
  second: WordDocument | null,
  text: string,
  comparing: boolean,
): WordChat {
  if (comparing && first && second) {
    return {
      label: `${first.name} и ${second.name}`,
      text: `Исходный документ (${first.name})\n${first.text}\n\nВторая версия (${second.name})\n${second.text}`,
    };
  }
  return { label: first?.name ?? "Черновик Word", text };
}

export const sourceLabel = (source: WebSource) => source.title || source.domain;
