// An answer's web sources; each opens through the connection panel.
import type { SourceListProps } from "../core/slots";
import { sourceLabel } from "./cards";

export function SourceList({ sources, open }: SourceListProps) {
  if (sources.length === 0) return <p className="source-empty">Подтверждённых источников нет.</p>;
  return (
    <details className="source-list" open>
      <summary>Источники · {sources.length}</summary>
      {sources.map((source, index) => (
        <button type="button" className="message-action" key={index} onClick={() => open(source.url)}>
          {sourceLabel(source)}
          {source.title && source.domain && (
            <>
              <br />
              <small>{source.domain}</small>
            </>
          )}
        </button>
      ))}
    </details>
  );
}
