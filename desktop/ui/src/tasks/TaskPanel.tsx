// The task of the open project: plan, progress, its drafts file by file, the check and the
// summary. Failures stay in the panel's own alert line.
import type { TaskSnapshot, TerminalResult } from "../bridge/records";
import { useCapabilitiesGroup, useProjectGroup, useTaskGroup } from "../core/groups/context";
import { slashed } from "../core/page";
import { GitChanges } from "../panels/GitChanges";
import type { TaskPanelState } from "./panel";
import { TaskReview } from "./TaskReview";
import { STATUS_TEXT } from "./progress";

// The task, its check command and the open file come from their groups.
export interface TaskPanelProps {
  // The panel's own state and actions, kept with the task (tasks/panel.ts).
  panel: TaskPanelState;
}

const MAX_CHECK = 4096;

function statusLine(snapshot: TaskSnapshot | null, running: boolean): string {
  if (running) return "Агент работает";
  if (snapshot?.status) return STATUS_TEXT[snapshot.status];
  if (snapshot?.restored) return "Задача прервана при закрытии";
  return "Подготовка";
}

function verificationLine(snapshot: TaskSnapshot | null): string {
  if (snapshot?.verification === "passed") return "Проверка прошла";
  if (snapshot?.verification === "failed") return "Проверка завершилась с ошибкой";
  return "Проверка ещё не запускалась";
}

function checkOutput(result: TerminalResult): string {
  if (result.output) return result.output;
  if (result.timed_out) return "Время проверки истекло";
  return `Код завершения ${result.exit_code ?? "неизвестен"}`;
}

export function TaskPanel({ panel }: TaskPanelProps) {
  const task = useTaskGroup();
  const project = useProjectGroup();
  const { terminal: canCheck } = useCapabilitiesGroup();
  const { snapshot, running } = task;
  // The file whose unsaved edits a write would overwrite, if any, as the file list names it.
  const editedFile = project.fileEdited && project.openFile ? project.openFile.path : null;
  const { files, file, loaded, busy, error, check, git } = panel;
  const locked = busy || running;
  return (
    <section className="task-panel" aria-label="Текущая задача">
      <div className="pane-heading">
        <div>
          <h2>Задача проекта</h2>
          <small role="status">{statusLine(snapshot, running)}</small>
        </div>
        <button
          type="button"
          className="quiet-icon"
          aria-label="Свернуть экран задачи"
          disabled={busy}
          onClick={() => task.setPanelShown(false)}
        >
          ×
        </button>
      </div>
      <div className="task-body">
        <div>
          <h3>План</h3>
          <ol className="task-plan">
            <li>Разобрать задачу и файлы проекта</li>
            {snapshot?.mode !== "read_only" && <li>Подготовить черновики и выбрать правки</li>}
            <li>Проверить результат и подвести итог</li>
          </ol>
        </div>
        {task.steps.length > 0 && (
          <details open={running}>
            <summary>Ход работы</summary>
            <ol className="task-plan">
              {task.steps.map((step, index) => (
                <li key={index}>{step}</li>
              ))}
            </ol>
          </details>
        )}
        {snapshot !== null && snapshot.steps !== 0 && <p className="tool-note">Запросов к модели · {snapshot.steps}</p>}
        {snapshot && (
          <div>
            <h3>Правки</h3>
            {snapshot.restored && snapshot.pending > 0 && (
              <p className="tool-note">
                Сохранилось состояние задачи. Для оставшихся черновиков запустите новую задачу.
              </p>
            )}
            {!snapshot.metadata_saved && (
              <p className="tool-note" role="status">
                Метаданные задачи пока доступны только в открытом окне.
              </p>
            )}
            {files.length > 0 ? (
              <>
                <label>
                  Черновик файла
                  <select value={file ?? ""} disabled={locked} onChange={(event) => panel.pick(event.target.value)}>
                    {files.map((path) => (
                      <option key={path} value={path}>
                        {path}
                      </option>
                    ))}
                  </select>
                </label>
                {loaded && file && (
                  <TaskReview
                    key={`${file}\n${loaded.original?.hash ?? "new file"}`}
                    proposal={loaded}
                    disabled={locked}
                    acceptDisabled={editedFile !== null && slashed(editedFile) === slashed(file)}
                    accept={panel.accept}
                    reject={panel.reject}
                  />
                )}
              </>
            ) : (
              <p className="tool-note">
                {snapshot.accepted !== 0 ? `Сохранено изменений · ${snapshot.accepted}` : "Нет открытых черновиков."}
              </p>
            )}
            {snapshot.rejected > 0 && <p className="tool-note">Отклонено черновиков · {snapshot.rejected}</p>}
            {snapshot.base && (
              <button type="button" disabled={locked} onClick={panel.review}>
                Посмотреть изменения от исходного коммита
              </button>
            )}
            {git && <GitChanges review={git} className="tool-output" label="Изменения проекта от исходного коммита" />}
          </div>
        )}
        <div>
          <h3>Проверка</h3>
          <p className="tool-note" role="status">
            {verificationLine(snapshot)}
          </p>
          {canCheck ? (
            <form
              className="tool-form"
              onSubmit={(event) => {
                event.preventDefault();
                panel.runCheck();
              }}
            >
              <label>
                Команда в Linux-песочнице
                <input
                  maxLength={MAX_CHECK}
                  placeholder="Например, git diff --check"
                  value={task.checkCommand}
                  disabled={locked}
                  onChange={(event) => task.setCheckCommand(event.target.value)}
                />
              </label>
              <button type="submit" disabled={locked || files.length > 0 || task.checkCommand.trim() === ""}>
                Выполнить проверку
              </button>
            </form>
          ) : (
            <p className="tool-note">Запуск команды доступен в Linux-песочнице.</p>
          )}
          {check && (
            <pre className="tool-output" aria-label="Вывод тестов задачи">
              {checkOutput(check)}
            </pre>
          )}
        </div>
        <div>
          <h3>Итог</h3>
          <p>
            {task.summary ||
              (snapshot?.restored
                ? "Восстановлены этапы, результаты проверки и исходный коммит."
                : "Итог появится после работы агента.")}
          </p>
        </div>
        {error && (
          <p className="tool-note" role="alert">
            {error}
          </p>
        )}
      </div>
    </section>
  );
}
