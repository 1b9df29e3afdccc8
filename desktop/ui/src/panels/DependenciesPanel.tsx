// "Зависимости": the locked install command for each lock file in the project's root, and for
// an npm project the back end's script-free install after a confirmation in the panel.
import { useState } from "react";
import { call } from "../bridge/commands";
import { useAction } from "../core/lifetime";
import { PaneHeading } from "../core/PaneHeading";
import { useAvailability } from "./availability";
import { StatusLines } from "./StatusLines";
import { isNpmProject, lockRows, type LockRow } from "./dependencies";

export interface DependenciesPanelProps {
  project: string;
  native: boolean;
  files: readonly string[];
  close(): void;
}

// The page's clipboard may be missing (an insecure origin) or refuse; both mean "copy by hand".
async function copyText(text: string): Promise<void> {
  if (!navigator.clipboard) throw new Error("no clipboard");
  await navigator.clipboard.writeText(text);
}

export function DependenciesPanel({ project, native, files, close }: DependenciesPanelProps) {
  const rows = lockRows(files);
  const npmProject = isNpmProject(files);
  const [copyNote, setCopyNote] = useState("");
  const npm = useAvailability(() => call("npm_available"), native && npmProject);
  const [confirming, setConfirming] = useState(false);
  const [installed, setInstalled] = useState(false);
  const [error, setError] = useState("");
  const { busy: installing, run } = useAction({ owner: { project }, failed: setError });

  const install = () => {
    if (!confirming || installing || installed) return;
    setConfirming(false);
    void run(
      () => call("install_npm", { project }),
      () => setInstalled(true),
      { start: () => setError("") },
    );
  };

  const copy = (row: LockRow) =>
    copyText(row.command).then(
      () => setCopyNote("Команда скопирована."),
      () => setCopyNote("Выделите команду и скопируйте её вручную."),
    );

  const installStatus = installing
    ? "Устанавливаем зависимости…"
    : installed
      ? "Зависимости установлены в node_modules."
      : "";
  const npmSection = () => {
    if (!npmProject || !native || npm === null) return null;
    if (!npm) return <p className="tool-note">Для установки из Veltra нужны Node.js и npm.</p>;
    return (
      <>
        {confirming ? (
          <>
            <p className="tool-note">
              Veltra загрузит пакеты из публичного реестра npm и создаст node_modules в папке {project}. Скрипты пакетов
              останутся отключены.
            </p>
            <button type="button" className="primary" onClick={() => void install()}>
              Подтвердить установку npm
            </button>
            <button type="button" onClick={() => setConfirming(false)}>
              Отмена
            </button>
          </>
        ) : (
          <button type="button" disabled={installing || installed} onClick={() => setConfirming(true)}>
            Установить из Veltra
          </button>
        )}
        <StatusLines message={installStatus} error={error} />
      </>
    );
  };

  return (
    <aside className="inspector" aria-label="Зависимости проекта">
      <PaneHeading title="Зависимости" closeLabel="Свернуть зависимости" onClose={close} disabled={installing} />
      <div className="tool-form">
        {rows.length === 0 ? (
          <p className="tool-note">В корне проекта не найден package-lock.json, pnpm-lock.yaml или Cargo.lock.</p>
        ) : (
          <>
            <p className="tool-note">Команды рассчитаны на системный терминал, открытый в папке проекта.</p>
            {rows.map((row) => (
              <section className="dependency-command" key={row.file}>
                <strong>{row.file}</strong>
                <p className="tool-note">{row.explanation}</p>
                <code>{row.command}</code>
                <button type="button" onClick={() => void copy(row)}>
                  Скопировать команду
                </button>
                {row.file === "package-lock.json" && npmSection()}
              </section>
            ))}
            {copyNote && (
              <p className="tool-note" role="status">
                {copyNote}
              </p>
            )}
          </>
        )}
      </div>
    </aside>
  );
}
