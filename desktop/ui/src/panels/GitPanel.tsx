// "Репозиторий Git": the open project's remotes with an access check, origin set-up,
// worktrees and the diff against the last commit, which can go into the chat.
import { useState } from "react";
import { call } from "../bridge/commands";
import { errorText } from "../bridge/errors";
import type { GitOverview, GitReview, WorktreeInfo } from "../bridge/records";
import { PaneHeading } from "../core/PaneHeading";
import { useAction, useCancellableEffect } from "../core/lifetime";
import { GitChanges } from "./GitChanges";
import { StatusLines } from "./StatusLines";

export interface GitPanelProps {
  project: string;
  close(): void;
  openWorktree(path: string): Promise<void>;
  attach(text: string): void;
}

export function GitPanel({ project, close, openWorktree, attach }: GitPanelProps) {
  const [overview, setOverview] = useState<GitOverview | null>(null);
  const [origin, setOrigin] = useState("");
  const [remoteIndex, setRemoteIndex] = useState(0);
  const [message, setMessage] = useState("");
  const [error, setError] = useState("");
  const [worktrees, setWorktrees] = useState<WorktreeInfo[]>([]);
  const [branchName, setBranchName] = useState("");
  const [trusted, setTrusted] = useState(false);
  const [review, setReview] = useState<GitReview | null>(null);
  const { busy, run } = useAction({ owner: { project }, failed: setError });

  // The overview belongs to the project it was asked for: closing the panel or switching
  // the project drops a late answer.
  useCancellableEffect(
    (current) => {
      call("git_overview", { project }).then(
        (answer) => current() && setOverview(answer),
        (failure) => current() && setError(errorText(failure)),
      );
    },
    [project],
  );

  const remote = overview?.remotes[remoteIndex] ?? null;
  const name = branchName.trim();
  const address = origin.trim();

  const action = (body: (live: () => boolean) => Promise<void>) =>
    run(body, undefined, {
      start: () => {
        setMessage("");
        setError("");
      },
    });

  const checkAccess = (signIn: boolean) => {
    if (!remote) return;
    void action(async (live) => {
      await call("git_check", { address: remote.address, signIn });
      if (live())
        setMessage(
          signIn
            ? "Помощник Git завершил запрос. Для частного репозитория проверьте доступ."
            : "Git подтвердил доступ на чтение.",
        );
    });
  };
  const openSite = () => {
    if (!remote?.site) return;
    const address = remote.site;
    void action(async () => {
      await call("open_site", { address });
    });
  };
  const addOrigin = () => {
    if (!address) return;
    void action(async (live) => {
      await call("git_add_origin", { project, address });
      if (!live()) return;
      setMessage("Адрес origin сохранён в проекте.");
      setRemoteIndex(0);
      const next = await call("git_overview", { project });
      if (live()) setOverview(next);
    });
  };
  const listWorktrees = () =>
    void action(async (live) => {
      const list = await call("git_worktrees", { project });
      if (live()) setWorktrees(list);
    });
  const createWorktree = () => {
    if (!trusted || !name) return;
    void action(async (live) => {
      const created = await call("git_create_worktree", { project, name });
      if (!live()) return;
      setMessage(`Создана ветка ${created.branch ?? name}.`);
      await openWorktree(created.path);
    });
  };
  const loadReview = () =>
    void action(async (live) => {
      const answer = await call("git_review", { project });
      if (live()) setReview(answer);
    });

  return (
    <aside className="inspector" aria-label="Репозиторий Git">
      <PaneHeading title="Репозиторий Git" closeLabel="Свернуть Git" onClose={close} />
      <div className="tool-form git-panel">
        {!overview && !error && <p className="tool-note">Проверяем настройки Git…</p>}
        {overview && !overview.found && <p className="tool-note">Откройте корневую папку Git-репозитория.</p>}
        {overview?.found && remote && (
          <>
            <label htmlFor="git-remote">Удалённый репозиторий</label>
            <select
              id="git-remote"
              value={remoteIndex}
              disabled={busy}
              onChange={(event) => {
                setRemoteIndex(Number(event.target.value));
                setMessage("");
                setError("");
              }}
            >
              {overview.remotes.map((item, index) => (
                <option key={index} value={index}>
                  {item.name} · {item.address}
                </option>
              ))}
            </select>
            <code className="remote-address">{remote.address}</code>
            <button type="button" className="primary" disabled={busy} onClick={() => checkAccess(false)}>
              Проверить доступ Git
            </button>
            {remote.browser_login && overview.credential_manager && (
              <button type="button" disabled={busy} onClick={() => checkAccess(true)}>
                Войти через помощник Git
              </button>
            )}
            {remote.browser_login && !overview.credential_manager && (
              <p className="tool-note">Для входа в браузере нужен установленный Git Credential Manager.</p>
            )}
            {remote.site && (
              <button type="button" disabled={busy} onClick={openSite}>
                Открыть сайт репозитория
              </button>
            )}
          </>
        )}
        {overview?.found && !overview.has_origin && (
          <>
            <label htmlFor="git-origin">Адрес для origin</label>
            <input
              id="git-origin"
              value={origin}
              maxLength={2048}
              placeholder="https://github.com/команда/проект.git"
              onChange={(event) => setOrigin(event.target.value)}
            />
            <button type="button" disabled={busy || !address} onClick={addOrigin}>
              Добавить origin
            </button>
          </>
        )}
        {overview?.found && overview.has_origin && overview.remotes.length === 0 && (
          <p className="tool-note">Для подключения укажите HTTPS- или SSH-адрес Git без встроенных учётных данных.</p>
        )}
        {overview?.found && (
          <>
            <details className="git-details">
              <summary>Рабочие деревья</summary>
              <button type="button" disabled={busy} onClick={listWorktrees}>
                Показать рабочие деревья
              </button>
              {worktrees.map((tree) => {
                const own = tree.path === project;
                return (
                  <button
                    type="button"
                    key={tree.path}
                    title={tree.path}
                    disabled={own || busy}
                    onClick={() => void openWorktree(tree.path)}
                  >
                    {own ? "Текущее дерево" : "Открыть дерево"} · {tree.branch ?? "без ветки"}
                  </button>
                );
              })}
              <label htmlFor="git-branch">Имя новой ветки</label>
              <input
                id="git-branch"
                value={branchName}
                maxLength={60}
                placeholder="cart-review"
                onChange={(event) => setBranchName(event.target.value)}
              />
              <label className="browser-mode">
                <input type="checkbox" checked={trusted} onChange={(event) => setTrusted(event.target.checked)} />
                Доверяю настройкам Git в этой папке
              </label>
              <button type="button" disabled={busy || !trusted || !name} onClick={createWorktree}>
                Создать рабочее дерево
              </button>
            </details>
            <details className="git-details">
              <summary>Ревью изменений</summary>
              <button type="button" disabled={busy} onClick={loadReview}>
                Загрузить сравнение с коммитом
              </button>
              {review && <ReviewBox review={review} attach={attach} />}
            </details>
          </>
        )}
        {busy && <p className="tool-note">Git выполняет запрос…</p>}
        <StatusLines message={message} error={error} />
      </div>
    </aside>
  );
}

function ReviewBox({ review, attach }: { review: GitReview; attach(text: string): void }) {
  return (
    <>
      <GitChanges review={review} className="mcp-excerpt" label="Изменения Git" />
      {review.diff && (
        <button type="button" onClick={() => attach(review.diff)}>
          Добавить изменения в чат
        </button>
      )}
    </>
  );
}
