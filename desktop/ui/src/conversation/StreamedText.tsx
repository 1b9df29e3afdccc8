// The answer while it streams. A long answer is cut into blocks at line ends: the finished
// blocks keep their strings and elements, so each new piece changes only the last block and
// the browser lays out only that one, however long the answer has grown.
import { memo, useRef } from "react";

const BLOCK = 16 * 1024;

const Block = memo(function Block({ text }: { text: string }) {
  return <div>{text}</div>;
});

export function StreamedText({ text }: { text: string }) {
  const blocks = useRef<string[]>([]);
  const end = useRef(0);
  // Each answer streams into an emptied text, so a shorter text starts afresh.
  if (text.length < end.current) {
    blocks.current = [];
    end.current = 0;
  }
  while (text.length - end.current > BLOCK) {
    const cut = text.lastIndexOf("\n", end.current + BLOCK);
    let next = cut >= end.current ? cut + 1 : end.current + BLOCK;
    if (/[\ud800-\udbff]/.test(text[next - 1])) next -= 1;
    blocks.current.push(text.slice(end.current, next));
    end.current = next;
  }
  return (
    <>
      {blocks.current.map((block, index) => (
        <Block key={index} text={block} />
      ))}
      <div>{text.slice(end.current)}</div>
    </>
  );
}
