// The changes of one draft, chunk by chunk, as the side-by-side editor shows them: the same
// chunk builder over the same line split, with the default diff settings. Texts are split at
// LF only, so a CR stays at its line's end and a CR LF file keeps its breaks.
import { Chunk } from "@codemirror/merge";
import { Text } from "@codemirror/state";

export const asDoc = (text: string) => Text.of(text.split("\n"));

export function reviewChunks(current: string, draft: string): readonly Chunk[] {
  return Chunk.build(asDoc(current), asDoc(draft));
}

// The line (from 1) at which each chunk starts in the current text.
export function chunkLines(current: string, chunks: readonly Chunk[]): number[] {
  const doc = asDoc(current);
  return chunks.map((chunk) => doc.lineAt(Math.min(chunk.fromA, doc.length)).number);
}

// The current text with the inner changes of the chosen chunks applied, last first so that
// the earlier offsets stay valid; the other chunks stay as they are.
export function acceptedText(current: string, draft: string, chunks: readonly Chunk[], chosen: ReadonlySet<number>) {
  let text = current;
  for (let index = chunks.length - 1; index >= 0; index--) {
    if (!chosen.has(index)) continue;
    const chunk = chunks[index];
    for (let c = chunk.changes.length - 1; c >= 0; c--) {
      const change = chunk.changes[c];
      const replacement = draft.slice(chunk.fromB + change.fromB, chunk.fromB + change.toB);
      text = text.slice(0, chunk.fromA + change.fromA) + replacement + text.slice(chunk.fromA + change.toA);
    }
  }
  return text;
}
