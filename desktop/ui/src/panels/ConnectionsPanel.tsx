// "Браузер и SSH": the browser tool opens and drives the preview windows, lists and fills a
// form field and saves an offered file; the SSH tool runs the fixed read-only checks and sets
// a server file beside a project file. Which tool shows is the connection target's kind. The
// panel holds what both tools share: the target, the texts and the one running action; each
// tool's state is kept here too, so a switch between them loses none of its inputs.
import { useState, type FormEvent } from "react";
import { call } from "../bridge/commands";
import type { BrowserExcerpt, SshCheck } from "../bridge/records";
import type { ConnectionTarget } from "../core/groups/targets";
import { PaneHeading } from "../core/PaneHeading";
import { useAction } from "../core/lifetime";
import { StatusLines } from "./StatusLines";
import { BrowserControls, BrowserMode, useBrowserTool } from "./BrowserTool";
import { SshInputsView, SshResults, useSshTool } from "./SshTool";

export interface ConnectionsPanelProps {
  target: ConnectionTarget;
  setTarget(target: ConnectionTarget): void;
  close(): void;
  attach(excerpt: BrowserExcerpt): void;
  project: { path: string; files: readonly string[] } | null;
}

export function ConnectionsPanel({ target, setTarget, close, attach, project }: ConnectionsPanelProps) {
  const browser = target.kind === "browser";
  const [message, setMessage] = useState("");
  const [error, setError] = useState("");
  const web = useBrowserTool(browser);
  const ssh = useSshTool(!browser, project);
  const { check, service, remote, projectFile } = ssh;
  // An answer belongs to the tool, target and check it was asked for: one that arrives after
  // any of them changed is dropped.
  const action = useAction({
    owner: { kind: target.kind, target: target.target, check, service, remote, projectFile },
    failed: setError,
  });
  const { busy, run } = action;

  const address = target.target.trim();
  const clearTexts = () => {
    setMessage("");
    setError("");
  };
  const retarget = (next: ConnectionTarget) => {
    ssh.clearAnswers();
    web.clearAnswers();
    clearTexts();
    setTarget(next);
  };
  const act = <T,>(work: () => Promise<T>, done?: (value: T) => void) => void run(work, done, { start: clearTexts });

  const submit = (event: FormEvent | null, inWindow = false) => {
    event?.preventDefault();
    if (busy || !address || (!browser && !ssh.ready)) return;
    const start = () => {
      ssh.clearAnswers();
      clearTexts();
    };
    if (browser) {
      web.clearForms();
      void run(
        () =>
          inWindow ? call("preview_site", { address, interactive: web.interactive }) : call("open_site", { address }),
        () => setMessage(inWindow ? "Страница открыта в окне Veltra." : "Адрес передан браузеру по умолчанию."),
        { start },
      );
    } else if (check === "preview" && project) {
      void run(
        () =>
          call("ssh_preview_file", { host: address, remote: remote.trim(), project: project.path, file: projectFile }),
        ssh.setPreview,
        { start },
      );
    } else {
      const sshCheck: SshCheck = check === "service" ? { kind: "service", name: service.trim() } : { kind: "status" };
      void run(() => call("inspect_ssh", { host: address, check: sshCheck }), ssh.setResult, { start });
    }
  };

  const submitLabel = browser
    ? "Открыть страницу"
    : check === "preview"
      ? "Показать сравнение по SSH"
      : "Проверить по SSH";

  return (
    <aside className="inspector" aria-label="Браузер и SSH">
      <PaneHeading
        title={browser ? "Браузер" : "Проверка по SSH"}
        closeLabel="Свернуть подключения"
        onClose={close}
        disabled={busy}
      />
      <form className="tool-form" onSubmit={(event) => submit(event)}>
        <label htmlFor="connection-tool">Инструмент</label>
        <select
          id="connection-tool"
          value={target.kind}
          onChange={(event) => retarget({ kind: event.target.value as ConnectionTarget["kind"], target: "" })}
        >
          <option value="browser">Браузер</option>
          <option value="ssh">Проверка сервера по SSH</option>
        </select>
        <label htmlFor="connection-target">{browser ? "Адрес сайта" : "Хост или SSH-псевдоним"}</label>
        <input
          id="connection-target"
          value={target.target}
          maxLength={browser ? 2048 : 120}
          placeholder={browser ? "https://example.com" : "Например, my-host"}
          onChange={(event) => retarget({ kind: target.kind, target: event.target.value })}
        />
        {browser ? (
          <BrowserMode tool={web} disabled={busy || !address} openInWindow={() => submit(null, true)} />
        ) : (
          <SshInputsView {...ssh.inputs} />
        )}
        <button
          type="submit"
          className={browser ? undefined : "primary"}
          disabled={busy || !address || (!browser && !ssh.ready)}
        >
          {busy ? "Выполняется…" : submitLabel}
        </button>
        {browser && (
          <BrowserControls
            tool={web}
            target={target.target}
            busy={busy}
            act={act}
            owned={() => action.owned()}
            attach={attach}
            setMessage={setMessage}
          />
        )}
        <StatusLines message={message} error={error} />
      </form>
      <SshResults tool={ssh} />
    </aside>
  );
}
