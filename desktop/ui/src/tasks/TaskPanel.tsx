// The task of the open project: plan, progress, its drafts file by file, the check and the
// summary. Failures stay in the panel's own alert line.
import { useEffect, useState } from "react";
import { call } from "../bridge/commands";
import { errorText } from "../bridge/errors";
import type { GitReview, TaskProposal, TaskSnapshot, TerminalResult } from "../bridge/records";
import { useGeneration, useMounted } from "../app/lifetime";
import { slashed } from "../app/page";
import { TaskReview } from "./TaskReview";
import { STATUS_TEXT } from "./state";

export interface TaskPanelProps {
  project: string;
  snapshot: TaskSnapshot | null;
  running: boolean;
  steps: string[];
  summary: string;
  checkCommand: string;
  setCheckCommand(command: string): void;
  canCheck: boolean;
  // The file whose unsaved edits a write would overwrite, if any, as the file list names it.
  editedFile: string | null;
  setSnapshot(snapshot: TaskSnapshot | null): void;
  fileAccepted(path: string): void;
  close(): void;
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

export function TaskPanel(props: TaskPanelProps) {
  const { project, snapshot, running } = props;
  const [picked, setPicked] = useState<string | null>(null);
  const [proposal, setProposal] = useState<{ file: string; value: TaskProposal } | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [check, setCheck] = useState<TerminalResult | null>(null);
  const [git, setGit] = useState<GitReview | null>(null);
  const mounted = useMounted();
  const nextProposal = useGeneration();

  const files = snapshot?.files ?? [];
  const file = picked !== null && files.includes(picked) ? picked : (files[0] ?? null);
  const id = snapshot?.id;

  useEffect(() => {
    setProposal(null);
    if (id === undefined || file === null) return;
    const current = nextProposal();
    call("task_proposal", { project, id, file }).then(
      (value) => current() && setProposal({ file, value }),
      (failure) => current() && setError(errorText(failure)),
    );
  }, [project, id, file, snapshot?.accepted, nextProposal]);

  // Every action: only while no agent runs and the panel is not busy.
  const act = async (work: () => Promise<void>) => {
    if (running || busy) return;
    setError("");
    setBusy(true);
    try {
      await work();
    } catch (failure) {
      if (mounted()) setError(errorText(failure));
    } finally {
      if (mounted()) setBusy(false);
    }
  };

  const accept = (text: string) =>
    act(async () => {
      if (!snapshot || !file || proposal?.file !== file) return;
      const next = await call("task_accept", {
        project,
        id: snapshot.id,
        file,
        base: proposal.value.original?.hash ?? null,
        text,
      });
      if (!mounted()) return;
      setProposal(null);
      setGit(null);
      setCheck(null);
      props.setSnapshot(next);
      props.fileAccepted(file);
    });
  const reject = () =>
    act(async () => {
      if (!snapshot || !file) return;
      const next = await call("task_reject", { project, id: snapshot.id, file });
      if (mounted()) props.setSnapshot(next);
    });
  const runCheck = () =>
    act(async () => {
      if (!snapshot || props.checkCommand.trim() === "") return;
      const answer = await call("task_test", { project, id: snapshot.id, script: props.checkCommand.trim() });
      if (!mounted()) return;
      setCheck(answer.result);
      props.setSnapshot(answer.task);
    });
  const review = () =>
    act(async () => {
      if (!snapshot) return;
      const answer = await call("task_git", { project, id: snapshot.id });
      if (mounted()) setGit(answer);
    });

  const locked = busy || running;
  const loaded = proposal !== null && proposal.file === file ? proposal.value : null;
  return (
    <section className="task-panel" aria-label="Текущая задача">
      <div className="pane-heading">
        <div>
          <h2>Задача проекта</h2>
          <small role="status">{statusLine(snapshot, running)}</small>
        </div>
        <button type="button" className="quiet-icon" aria-label="Свернуть экран задачи" onClick={props.close}>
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
        {props.steps.length > 0 && (
          <details open={running}>
            <summary>Ход работы</summary>
            <ol className="task-plan">
              {props.steps.map((step, index) => (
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
              <p className="tool-note">Сохранилось состояние задачи. Для оставшихся черновиков запустите новую задачу.</p>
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
                  <select
                    value={file ?? ""}
                    disabled={locked}
                    onChange={(event) => {
                      setError("");
                      setPicked(event.target.value);
                    }}
                  >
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
                    acceptDisabled={props.editedFile !== null && slashed(props.editedFile) === slashed(file)}
                    accept={(text) => void accept(text)}
                    reject={() => void reject()}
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
              <button type="button" disabled={locked} onClick={() => void review()}>
                Посмотреть изменения от исходного коммита
              </button>
            )}
            {git && (
              <>
                {git.diff ? (
                  <pre className="tool-output" aria-label="Изменения проекта от исходного коммита">
                    {git.diff}
                  </pre>
                ) : (
                  <p className="tool-note">Отслеживаемые файлы без изменений.</p>
                )}
                {git.untracked.length > 0 && <p className="tool-note">Новые файлы · {git.untracked.join(", ")}</p>}
              </>
            )}
          </div>
        )}
        <div>
          <h3>Проверка</h3>
          <p className="tool-note" role="status">
            {verificationLine(snapshot)}
          </p>
          {props.canCheck ? (
            <form
              className="tool-form"
              onSubmit={(event) => {
                event.preventDefault();
                void runCheck();
              }}
            >
              <label>
                Команда в Linux-песочнице
                <input
                  maxLength={MAX_CHECK}
                  placeholder="Например, git diff --check"
                  value={props.checkCommand}
                  disabled={locked}
                  onChange={(event) => props.setCheckCommand(event.target.value)}
                />
              </label>
              <button type="submit" disabled={locked || files.length > 0 || props.checkCommand.trim() === ""}>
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
            {props.summary ||
              (snapshot?.restored ? "Восстановлены этапы, результаты проверки и исходный коммит." : "Итог появится после работы агента.")}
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
