// "Браузер и SSH": the browser tool opens and drives the preview windows, lists and fills a
// form field and saves an offered file; the SSH tool runs the fixed read-only checks and sets
// a server file beside a project file. Which tool shows is the connection target's kind.
import { useState, type FormEvent } from "react";
import { call } from "../bridge/commands";
import { native, listen, saveDialog } from "../bridge/native";
import type { BrowserExcerpt, FormField, NavigationAction, SshCheck, SshPreview, SshResult } from "../bridge/records";
import type { ConnectionTarget } from "../app/targets";
import { PaneHeading } from "../app/SidePanels";
import { DiffEditor } from "../editor/DiffEditor";
import { useAvailability } from "./availability";
import { useAction, useCancellableEffect } from "../app/lifetime";
import { StatusLines } from "./StatusLines";
import { defaultFieldValue, remoteCommand, sshReady, type SshCheckKind } from "./connections";
import { suggested_file_name } from "../composer/file_name";

export interface ConnectionsPanelProps {
  target: ConnectionTarget;
  setTarget(target: ConnectionTarget): void;
  close(): void;
  attach(excerpt: BrowserExcerpt): void;
  project: { path: string; files: readonly string[] } | null;
}

interface FormList {
  address: string;
  fields: FormField[];
}

export function ConnectionsPanel({ target, setTarget, close, attach, project }: ConnectionsPanelProps) {
  const browser = target.kind === "browser";
  const [check, setCheck] = useState<SshCheckKind>("status");
  const [service, setService] = useState("");
  const [sshResult, setSshResult] = useState<SshResult | null>(null);
  const [message, setMessage] = useState("");
  const [error, setError] = useState("");
  const [interactive, setInteractive] = useState(false);
  const [offered, setOffered] = useState("");
  const [useSession, setUseSession] = useState(false);
  const [forms, setForms] = useState<FormList | null>(null);
  const [fieldIndex, setFieldIndex] = useState(0);
  const [fieldValue, setFieldValue] = useState("");
  const [remote, setRemote] = useState("");
  const [projectFile, setProjectFile] = useState("");
  const [preview, setPreview] = useState<SshPreview | null>(null);
  // An answer belongs to the tool, target and check it was asked for: one that arrives after
  // any of them changed is dropped.
  const action = useAction({
    owner: { kind: target.kind, target: target.target, check, service, remote, projectFile },
    failed: setError,
  });
  const { busy, run } = action;

  // Offers arrive only while the browser tool shows; a late one after a switch is ignored.
  useCancellableEffect(
    (current) => {
      if (!browser || !native) return;
      return listen<string>("browser-download", (address) => {
        if (current()) setOffered(address);
      });
    },
    [browser],
  );

  const sshAvailable = useAvailability(() => call("ssh_available"), !browser && native);

  const address = target.target.trim();
  const ready = sshReady({
    available: sshAvailable,
    check,
    service,
    project: project !== null,
    file: projectFile,
    remote,
  });
  const field = forms?.fields[fieldIndex] ?? null;

  const clearForms = () => {
    setForms(null);
    setFieldIndex(0);
    setFieldValue("");
  };
  const retarget = (next: ConnectionTarget) => {
    setSshResult(null);
    setPreview(null);
    clearForms();
    setOffered("");
    setMessage("");
    setError("");
    setTarget(next);
  };
  const clearTexts = () => {
    setMessage("");
    setError("");
  };
  const act = <T,>(work: () => Promise<T>, done?: (value: T) => void) => void run(work, done, { start: clearTexts });

  const submit = (event: FormEvent | null, inWindow = false) => {
    event?.preventDefault();
    if (busy || !address || (!browser && !ready)) return;
    const start = () => {
      setSshResult(null);
      setPreview(null);
      clearTexts();
    };
    if (browser) {
      clearForms();
      void run(
        () => (inWindow ? call("preview_site", { address, interactive }) : call("open_site", { address })),
        () => setMessage(inWindow ? "Страница открыта в окне Veltra." : "Адрес передан браузеру по умолчанию."),
        { start },
      );
    } else if (check === "preview" && project) {
      void run(
        () =>
          call("ssh_preview_file", { host: address, remote: remote.trim(), project: project.path, file: projectFile }),
        setPreview,
        { start },
      );
    } else {
      const sshCheck: SshCheck = check === "service" ? { kind: "service", name: service.trim() } : { kind: "status" };
      void run(() => call("inspect_ssh", { host: address, check: sshCheck }), setSshResult, { start });
    }
  };

  const navigate = (step: NavigationAction) => {
    clearForms();
    act(() => call("browser_navigation", { action: step }));
  };
  const excerpt = () =>
    act(
      () => call("browser_excerpt"),
      (page) => {
        attach(page);
        setMessage("Цитата добавлена к черновику сообщения.");
      },
    );
  const findForms = () =>
    act(
      () => call("browser_forms"),
      (list) => {
        setForms(list);
        setFieldIndex(0);
        setFieldValue(list.fields[0] ? defaultFieldValue(list.fields[0]) : "");
      },
    );
  const fill = () => {
    if (!forms || !field) return;
    act(
      () => call("browser_fill", { address: forms.address, field, value: fieldValue }),
      () => {
        setFieldValue("");
        setMessage(`Поле «${field.label}» заполнено. Форму можно проверить в окне сайта.`);
      },
    );
  };
  const save = () => {
    const current = action.owned();
    act(
      async () => {
        const source = (offered || target.target).trim();
        const name = suggested_file_name(source);
        const destination = await saveDialog({ title: "Сохранить файл из браузера", defaultPath: name });
        if (destination === null || !current()) return false;
        await call("save_browser_file", { address: source, destination, browserSession: interactive && useSession });
        return true;
      },
      (saved) => {
        if (!saved) return;
        setOffered("");
        setMessage("Файл сохранён.");
      },
    );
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
          <>
            <label className="browser-mode">
              <input
                type="checkbox"
                checked={interactive}
                onChange={(event) => {
                  setInteractive(event.target.checked);
                  clearForms();
                }}
              />
              Интерактивный режим
            </label>
            <p className="tool-note">Интерактивный режим включает скрипты сайта в отдельном приватном окне.</p>
            <button type="button" className="primary" disabled={busy || !address} onClick={() => submit(null, true)}>
              Открыть в Veltra
            </button>
          </>
        ) : (
          <SshInputsView
            check={check}
            setCheck={(next) => {
              setCheck(next);
              setSshResult(null);
              setPreview(null);
            }}
            service={service}
            setService={(next) => {
              setService(next);
              setSshResult(null);
            }}
            remote={remote}
            setRemote={(next) => {
              setRemote(next);
              setPreview(null);
            }}
            projectFile={projectFile}
            setProjectFile={(next) => {
              setProjectFile(next);
              setPreview(null);
            }}
            project={project}
            available={sshAvailable}
          />
        )}
        <button
          type="submit"
          className={browser ? undefined : "primary"}
          disabled={busy || !address || (!browser && !ready)}
        >
          {busy ? "Выполняется…" : submitLabel}
        </button>
        {browser && (
          <>
            <div className="browser-actions" role="group" aria-label="Навигация браузера">
              <button type="button" disabled={busy || !interactive} onClick={() => navigate("back")}>
                Назад
              </button>
              <button type="button" disabled={busy || !interactive} onClick={() => navigate("forward")}>
                Вперёд
              </button>
              <button type="button" disabled={busy} onClick={() => navigate("reload")}>
                Обновить
              </button>
            </div>
            <button type="button" disabled={busy || !interactive} onClick={excerpt}>
              Добавить текст страницы в чат
            </button>
            <button type="button" disabled={busy || !interactive} onClick={findForms}>
              Найти поля формы
            </button>
            {forms && (
              <p className="tool-note">
                {forms.fields.length === 0 ? "Подходящих полей на странице нет." : hostOf(forms.address)}
              </p>
            )}
            {forms && field && (
              <FieldForm
                forms={forms}
                field={field}
                fieldIndex={fieldIndex}
                choose={(index) => {
                  setFieldIndex(index);
                  setFieldValue(defaultFieldValue(forms.fields[index]));
                }}
                value={fieldValue}
                setValue={setFieldValue}
                busy={busy}
                fill={fill}
              />
            )}
            {offered && (
              <div className="browser-download">
                <span>Сайт предложил файл</span>
                <code>{offered}</code>
                <button type="button" onClick={() => setOffered("")}>
                  Скрыть ссылку
                </button>
              </div>
            )}
            {interactive && (
              <label className="browser-mode">
                <input type="checkbox" checked={useSession} onChange={(event) => setUseSession(event.target.checked)} />
                Использовать сеанс открытого сайта для загрузки
              </label>
            )}
            <button type="button" disabled={busy || (!offered && !target.target.trim())} onClick={save}>
              Сохранить файл по ссылке
            </button>
          </>
        )}
        <StatusLines message={message} error={error} />
      </form>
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
      {sshResult && (
        <section className="connection-result">
          <p role="status">
            {sshResult.status === 0 ? "Проверка завершена" : `Код завершения ${sshResult.status ?? "неизвестен"}`}
          </p>
          <pre className="tool-output" aria-label="Результат проверки SSH">
            {sshResult.output}
          </pre>
          {sshResult.truncated && <p className="tool-note">Показана часть вывода.</p>}
        </section>
      )}
    </aside>
  );
}

// The form list's address names its site; the page engine parses it.
function hostOf(address: string): string {
  try {
    return new URL(address).host;
  } catch {
    return address;
  }
}

interface SshInputsViewProps {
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

function SshInputsView(props: SshInputsViewProps) {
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

interface FieldFormProps {
  forms: FormList;
  field: FormField;
  fieldIndex: number;
  choose(index: number): void;
  value: string;
  setValue(value: string): void;
  busy: boolean;
  fill(): void;
}

function FieldForm({ forms, field, fieldIndex, choose, value, setValue, busy, fill }: FieldFormProps) {
  const choices =
    field.kind === "checkbox"
      ? [
          { value: "true", label: "Отметить" },
          { value: "false", label: "Снять отметку" },
        ]
      : field.kind === "select"
        ? (field.choices ?? [])
        : null;
  return (
    <>
      <label htmlFor="form-field">Поле страницы</label>
      <select id="form-field" value={fieldIndex} onChange={(event) => choose(Number(event.target.value))}>
        {forms.fields.map((item, index) => (
          <option key={index} value={index}>
            {item.label} · форма {item.form}
          </option>
        ))}
      </select>
      <label htmlFor="form-value">Значение</label>
      {choices ? (
        <select id="form-value" value={value} onChange={(event) => setValue(event.target.value)}>
          {choices.map((choice) => (
            <option key={choice.value} value={choice.value}>
              {choice.label}
            </option>
          ))}
        </select>
      ) : (
        <textarea
          id="form-value"
          rows={2}
          maxLength={1000}
          value={value}
          onChange={(event) => setValue(event.target.value)}
        />
      )}
      <button type="button" disabled={busy} onClick={fill}>
        Заполнить выбранное поле
      </button>
    </>
  );
}
