// The open file in the comparison panel, and the form that creates the project instructions.
import { DiffEditor } from "../editor/DiffEditor";
import { PaneHeading } from "../app/SidePanels";
import type { Page } from "../app/page";
import { lfText } from "./line_breaks";

export function FileComparison({ page, apply }: { page: Page; apply(): void }) {
  const { project: p, conversation: c } = page;
  const file = p.openFile;
  if (!file) return null;
  return (
    <>
      <div className="file-actions">
        <strong title={file.path}>{file.path}</strong>
        <button
          type="button"
          disabled={c.asking}
          onClick={() => c.setAttachment({ label: file.path, text: file.text, kind: "file" })}
        >
          В чат
        </button>
      </div>
      <div className="diff-labels">
        <span>Текущая версия</span>
        <span>Черновик</span>
      </div>
      {/* A new file or a new version starts a new editor. */}
      <DiffEditor key={`${file.path}\n${file.hash}`} original={lfText(file.text)} onChange={p.setEdited} />
      <div className="inspector-actions">
        <button
          type="button"
          className="primary"
          disabled={!p.fileEdited || p.busy || page.task.running}
          onClick={apply}
        >
          Применить правки
        </button>
      </div>
    </>
  );
}

export function NotesPanel({ page, create, close }: { page: Page; create(): void; close(): void }) {
  const { project: p, conversation: c } = page;
  return (
    <aside className="inspector" aria-label="Инструкции проекта">
      <PaneHeading title="Инструкции проекта" closeLabel="Свернуть инструкции" onClose={close} disabled={p.busy} />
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
          <textarea
            rows={12}
            value={p.notesText}
            disabled={p.busy}
            onChange={(event) => p.setNotesText(event.target.value)}
          />
        </label>
        <button type="submit" className="primary" disabled={c.asking || p.busy || p.notesText.trim() === ""}>
          Создать AGENTS.md
        </button>
      </form>
    </aside>
  );
}
