// One draft file, chunk by chunk: the user chooses which changes to accept. The chunks are
// the ones the side-by-side editor highlights.
import { useMemo, useState } from "react";
import type { TaskProposal } from "../bridge/records";
import { DiffEditor } from "../editor/DiffEditor";
import { acceptedText, chunkLines, reviewChunks } from "./review";

export interface TaskReviewProps {
  proposal: TaskProposal;
  // Busy, an agent running, or (for the open file) unsaved edits in the comparison panel.
  disabled: boolean;
  acceptDisabled: boolean;
  accept(text: string): void;
  reject(): void;
}

export function TaskReview({ proposal, disabled, acceptDisabled, accept, reject }: TaskReviewProps) {
  const current = proposal.original?.text ?? "";
  const created = proposal.original === null;
  const chunks = useMemo(() => reviewChunks(current, proposal.text), [current, proposal.text]);
  const lines = useMemo(() => chunkLines(current, chunks), [current, chunks]);
  const [chosen, setChosen] = useState<ReadonlySet<number>>(new Set());
  const choices = created ? 1 : chunks.length;
  const all = chosen.size === choices && choices > 0;
  const toggle = (index: number) =>
    setChosen((set) => {
      const next = new Set(set);
      if (!next.delete(index)) next.add(index);
      return next;
    });

  return (
    <div className="task-review">
      <div className="diff-labels">
        <span>{created ? "Новый файл" : "Текущий файл"}</span>
        <span>Предложение агента</span>
      </div>
      <DiffEditor original={current} compare={proposal.text} />
      <div className="task-chunks">
        {created ? (
          <label className="browser-mode">
            <input type="checkbox" checked={chosen.has(0)} disabled={disabled} onChange={() => toggle(0)} />
            Создать файл целиком
          </label>
        ) : (
          chunks.map((_chunk, index) => (
            <label key={index} className="browser-mode">
              <input type="checkbox" checked={chosen.has(index)} disabled={disabled} onChange={() => toggle(index)} />
              Правка {index + 1} · строка {lines[index]}
            </label>
          ))
        )}
      </div>
      <div className="task-actions">
        {!created && chunks.length > 1 && (
          <button
            type="button"
            disabled={disabled}
            onClick={() => setChosen(all ? new Set() : new Set(chunks.map((_chunk, index) => index)))}
          >
            {all ? "Снять выбор" : "Выбрать все правки"}
          </button>
        )}
        <button
          type="button"
          className="primary"
          disabled={disabled || acceptDisabled || chosen.size === 0}
          onClick={() => accept(created ? proposal.text : acceptedText(current, proposal.text, chunks, chosen))}
        >
          Принять выбранное
        </button>
        <button type="button" disabled={disabled} onClick={reject}>
          Отклонить черновик
        </button>
      </div>
    </div>
  );
}
