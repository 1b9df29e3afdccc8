// "Терминал проекта": one command in the open project's folder, its output streamed line by
// line. It stays mounted while hidden, so its result survives hiding and showing.
import { useEffect, useRef, useState, type FormEvent } from "react";
import { call } from "../bridge/commands";
import { cut_text } from "../bridge/cut_text";
import { channel } from "../bridge/native";
import type { Mode, TerminalResult } from "../bridge/records";
import { PaneHeading } from "../core/PaneHeading";
import { attempt, useAction, useMounted } from "../core/lifetime";

// The output that goes into the chat is cut to this many UTF-16 units, never inside a pair.
const TERMINAL_ATTACH_LIMIT = 12_000;

export interface TerminalPanelProps {
  visible: boolean;
  native: boolean;
  folder: string | null;
  command: string;
  setCommand(command: string): void;
  close(): void;
  attach(text: string): void;
}

export function TerminalPanel({ visible, native, folder, command, setCommand, close, attach }: TerminalPanelProps) {
  const [available, setAvailable] = useState<boolean | null>(null);
  const [mode, setMode] = useState<Mode>("read_only");
  const [lines, setLines] = useState<string[]>([]);
  const [result, setResult] = useState<TerminalResult | null>(null);
  const [error, setError] = useState("");
  const { busy: running, run } = useAction({ failed: setError });
  const asked = useRef(false);
  const mounted = useMounted();

  // Asked once per mounted panel, the first time it is shown in the desktop window.
  useEffect(() => {
    if (!visible || !native || asked.current) return;
    asked.current = true;
    void attempt(
      () => call("terminal_available"),
      (answer) => setAvailable(answer === true),
      { current: mounted, failed: () => setAvailable(false) },
    );
  }, [visible, native, mounted]);

  const script = command.trim();
  const ready = available === true && folder !== null && !running && script !== "";

  const runCommand = (event: FormEvent) => {
    event.preventDefault();
    if (!ready) return;
    const start = () => {
      setResult(null);
      setError("");
      setLines([]);
    };
    void run(
      async () => {
        const output = channel<string>((line) => setLines((shown) => [...shown, line]));
        try {
          return await call("run_terminal", { script, mode, output });
        } finally {
          output.onmessage = () => {};
        }
      },
      setResult,
      { start },
    );
  };

  let note: string;
  if (!native || available === false) note = "Для выполнения команд нужна Linux-версия Veltra с bubblewrap.";
  else if (folder === null) note = "Откройте папку проекта.";
  else if (mode === "read_only") note = `Папка ${folder}. Сетевой доступ отключён.`;
  else note = `Папка ${folder}. Команда может менять файлы. Сетевой доступ отключён.`;

  return (
    <aside className="inspector terminal-inline" aria-label="Терминал проекта" hidden={!visible}>
      <PaneHeading title="Терминал" closeLabel="Свернуть терминал" onClose={close} />
      <form className="tool-form" onSubmit={runCommand}>
        <label htmlFor="terminal-command">Команда</label>
        <textarea
          id="terminal-command"
          rows={3}
          maxLength={4096}
          placeholder="Например, git status --short"
          value={command}
          onChange={(event) => setCommand(event.target.value)}
        />
        <label htmlFor="terminal-mode">Доступ к папке</label>
        <select
          id="terminal-mode"
          value={mode}
          disabled={running}
          onChange={(event) => setMode(event.target.value as Mode)}
        >
          <option value="read_only">Только чтение</option>
          <option value="workspace_write">Разрешить запись в проект</option>
        </select>
        <p className="tool-note">{note}</p>
        <button type="submit" className="primary" disabled={!ready}>
          {running ? "Выполняется…" : "Выполнить команду"}
        </button>
      </form>
      {(running || result) && (
        <pre className="tool-output" aria-label="Вывод команды">
          {result ? result.output : lines.join("\n")}
        </pre>
      )}
      {error && (
        <p className="tool-note" role="alert">
          {error}
        </p>
      )}
      {result && (
        <div className="tool-result">
          <span role="status">
            {result.timed_out ? "Время выполнения вышло" : `Код завершения ${result.exit_code ?? "—"}`}
          </span>
          {result.output && (
            <button type="button" onClick={() => attach(cut_text(result.output, TERMINAL_ATTACH_LIMIT))}>
              Вывод в чат
            </button>
          )}
        </div>
      )}
    </aside>
  );
}
