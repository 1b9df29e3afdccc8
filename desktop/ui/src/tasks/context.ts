// The task text that goes to the agent: the typed text, then up to four of the chat's latest
// messages as JSON lines, oldest first, within a byte budget.
import { cut_text } from "../bridge/cut_text";
import type { PageMessage } from "../core/message";

const MARKER = "\n\nКонтекст предыдущих реплик. Выполни текущую задачу выше.\n";
const MAX_BYTES = 7800;
const MAX_MESSAGES = 4;
const MAX_CONTENT = 450;

const encoder = new TextEncoder();
export const utf8Length = (text: string) => encoder.encode(text).length;

export function build_task_context(typed: string, previous: readonly PageMessage[]): string {
  let size = utf8Length(typed) + utf8Length(MARKER);
  const lines: string[] = [];
  const newestFirst = previous
    .filter((message) => !message.local)
    .slice(-MAX_MESSAGES)
    .reverse();
  for (const { role, content } of newestFirst) {
    const line = JSON.stringify({ role, content: cut_text(content, MAX_CONTENT) }) + "\n";
    size += utf8Length(line);
    if (size > MAX_BYTES) break;
    lines.unshift(line);
  }
  return lines.length > 0 ? typed + MARKER + lines.join("") : typed;
}
