// Buttons that the page derives from an answer's text: links, shell commands and the offer
// to click a button on the local page that went with the request.
import type { PageMessage } from "../core/message";

export interface FoundLink {
  address: string;
  host: string;
}

const MAX_ADDRESS = 2048;

export function extract_links(text: string): FoundLink[] {
  const found: FoundLink[] = [];
  for (const run of text.matchAll(/https?:\/\/[^\s<>"'`]*/gi)) {
    const candidate = run[0].replace(/[\])},.!?;:]+$/, "");
    if (candidate.length > MAX_ADDRESS) continue;
    let url: URL;
    try {
      url = new URL(candidate);
    } catch {
      continue;
    }
    if (!url.hostname || url.username || url.password) continue;
    if (found.some((link) => link.address === url.href)) continue;
    found.push({ address: url.href, host: url.hostname });
    if (found.length === 3) break;
  }
  return found;
}

const MAX_BLOCKS = 4;
const MAX_BLOCK = 4096;

export function extract_shell_blocks(text: string): string[] {
  const fence = /^[ \t]*```(?:bash|sh|shell|zsh)[ \t]*\r?\n((?:[^\n]*\n)*?)[ \t]*```(?=\s|$)/gim;
  return [...text.matchAll(fence)]
    .slice(0, MAX_BLOCKS)
    .map((block) => block[1].trim())
    .filter((block) => block !== "" && block.length <= MAX_BLOCK);
}

// The label of the button the answer offers to click, only for a request that carried a
// local page.
export function clickOffer(message: PageMessage): string | null {
  if (!message.browserAddress) return null;
  const line = /^\/браузер-щелчок[ \t]+([^\r\n]{1,100})$/m.exec(message.content);
  const label = line?.[1].trim();
  return label ? label : null;
}

export function commandButtonLabel(position: number): string {
  return position === 0 ? "Открыть команду в терминале" : `Открыть команду ${position + 1}`;
}
