// The open file in the comparison panel, and the form that creates the project instructions.
import { DiffEditor } from "../editor/DiffEditor";
import { PaneHeading } from "../core/PaneHeading";
import type { OpenFile } from "../core/groups/project";
import type { Attachment } from "../core/message";
import { lfText } from "../core/line_breaks";

export interface FileComparisonProps {
  file: OpenFile;
  asking: boolean;
  // An apply waits for an edit and for project work or a task to end.
  canApply: boolean;
  setEdited(text: string): void;
  attach(attachment: Attachment): void;
  apply(): void;
}

export function FileComparison({ file, asking, canApply, setEdited, attach, apply }: FileComparisonProps) {
  return (
    <>
      <div className="file-actions">
        <strong title={file.path}>{file.path}</strong>
        <button
          type="button"
          disabled={asking}
          onClick={() => attach({ label: file.path, text: file.text, kind: "file" })}
        >
          В чат
        </button>
      </div>
      <div className="diff-labels">
        <span>Текущая версия</span>
        <span>Черновик</span>
      </div>
      {/* A new file or a new version starts a new editor. */}
      <DiffEditor key={`${file.path}\n${file.hash}`} original={lfText(file.text)} onChange={setEdited} />
      <div className="inspector-actions">
        <button type="button" className="primary" disabled={!canApply} onClick={apply}>
          Применить правки
        </button>
      </div>
    </>
  );
}

export interface NotesPanelProps {
  text: string;
  setText(text: string): void;
  asking: boolean;
  busy: boolean;
  create(): void;
  close(): void;
}

export function NotesPanel({ text, setText, asking, busy, create, close }: NotesPanelProps) {
  return (
    <aside className="inspector" aria-label="Инструкции проекта">
      <PaneHeading title="Инструкции проекта" closeLabel="Свернуть инструкции" onClose={close} disabled={busy} />
      <form
        className="tool-form"
        onSubmit={(event) => {
          event.preventDefault();
          create();
        }}
      >
        <p className="tool-note">AGENTS.md хранится в папке проекта. Агент читает его в начале задачи.</p>
        <label>
          Текст AGENTS.md
          <textarea rows={12} value={text} disabled={busy} onChange={(event) => setText(event.target.value)} />
        </label>
        <button type="submit" className="primary" disabled={asking || busy || text.trim() === ""}>
          Создать AGENTS.md
        </button>
      </form>
    </aside>
  );
}
