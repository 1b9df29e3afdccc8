// The SSH tool of "Браузер и SSH": the fixed read-only checks and a server file compared with
// a project file. Its inputs live with the panel, so they outlast a switch to the browser.
import { useState } from "react";
import { call } from "../bridge/commands";
import { native } from "../bridge/native";
import type { SshPreview, SshResult } from "../bridge/records";
import { DiffEditor } from "../editor/DiffEditor";
import { useAvailability } from "./availability";
import { remoteCommand, sshReady, type SshCheckKind } from "./connections";

export function useSshTool(shown: boolean, project: { path: string; files: readonly string[] } | null) {
  const [check, setCheck] = useState<SshCheckKind>("status");
  const [service, setService] = useState("");
  const [remote, setRemote] = useState("");
  const [projectFile, setProjectFile] = useState("");
  const [result, setResult] = useState<SshResult | null>(null);
  const [preview, setPreview] = useState<SshPreview | null>(null);
  const available = useAvailability(() => call("ssh_available"), shown && native);
  const ready = sshReady({ available, check, service, project: project !== null, file: projectFile, remote });
  return {
    check,
    service,
    remote,
    projectFile,
    result,
    setResult,
    preview,
    setPreview,
    available,
    ready,
    // The answers shown, dropped when the target or the tool changes.
    clearAnswers() {
      setResult(null);
      setPreview(null);
    },
    inputs: {
      check,
      setCheck(next: SshCheckKind) {
        setCheck(next);
        setResult(null);
        setPreview(null);
      },
      service,
      setService(next: string) {
        setService(next);
        setResult(null);
      },
      remote,
      setRemote(next: string) {
        setRemote(next);
        setPreview(null);
      },
      projectFile,
      setProjectFile(next: string) {
        setProjectFile(next);
        setPreview(null);
      },
      project,
      available,
    },
  };
}

export type SshTool = ReturnType<typeof useSshTool>;

export function SshResults({ tool }: { tool: SshTool }) {
  const { preview, result } = tool;
  return (
    <>
      {preview && (
        <section className="connection-result" aria-label="Предпросмотр изменений по SSH">
          {preview.current === null && <p role="status">На сервере такого файла ещё нет.</p>}
          <div className="diff-labels">
            <span>На сервере</span>
            <span>В проекте</span>
          </div>
          <DiffEditor original={preview.current ?? ""} compare={preview.proposed} />
        </section>
      )}
      {result && (
        <section className="connection-result">
          <p role="status">
            {result.status === 0 ? "Проверка завершена" : `Код завершения ${result.status ?? "неизвестен"}`}
          </p>
          <pre className="tool-output" aria-label="Результат проверки SSH">
            {result.output}
          </pre>
          {result.truncated && <p className="tool-note">Показана часть вывода.</p>}
        </section>
      )}
    </>
  );
}

export interface SshInputsViewProps {
  check: SshCheckKind;
  setCheck(check: SshCheckKind): void;
  service: string;
  setService(name: string): void;
  remote: string;
  setRemote(path: string): void;
  projectFile: string;
  setProjectFile(path: string): void;
  project: { path: string; files: readonly string[] } | null;
  available: boolean | null;
}

export function SshInputsView(props: SshInputsViewProps) {
  const { check, service, remote, projectFile, project } = props;
  return (
    <>
      <p className="tool-note">Используются настройки OpenSSH и ключ хоста из known_hosts.</p>
      <label htmlFor="ssh-check">Что проверить</label>
      <select id="ssh-check" value={check} onChange={(event) => props.setCheck(event.target.value as SshCheckKind)}>
        <option value="status">Нагрузка и место на дисках</option>
        <option value="service">Состояние службы</option>
        <option value="preview">Сравнить конфигурацию с проектом</option>
      </select>
      {check === "service" && (
        <>
          <label htmlFor="ssh-service">Служба systemd</label>
          <input
            id="ssh-service"
            value={service}
            maxLength={128}
            placeholder="Например, nginx.service"
            onChange={(event) => props.setService(event.target.value)}
          />
        </>
      )}
      {check === "preview" && (
        <>
          {!project && <p className="tool-note">Откройте локальный проект для сравнения.</p>}
          <label htmlFor="ssh-remote">Файл на сервере</label>
          <input
            id="ssh-remote"
            value={remote}
            maxLength={512}
            placeholder="/etc/nginx/sites-available/site.conf"
            onChange={(event) => props.setRemote(event.target.value)}
          />
          <label htmlFor="ssh-file">Файл проекта</label>
          <select
            id="ssh-file"
            value={projectFile}
            disabled={!project}
            onChange={(event) => props.setProjectFile(event.target.value)}
          >
            <option value="">Выберите файл</option>
            {project?.files.map((file) => (
              <option key={file} value={file}>
                {file}
              </option>
            ))}
          </select>
          <p className="tool-note">Veltra прочитает файл по SSH и покажет сравнение рядом с версией из проекта.</p>
        </>
      )}
      {check !== "preview" && <code>{remoteCommand(check, service)}</code>}
      {props.available === false && <p className="tool-note">Штатный клиент OpenSSH на этом компьютере не найден.</p>}
    </>
  );
}
