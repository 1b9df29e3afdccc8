// "Источники MCP": one server connection that lives as long as the panel, a resource to read
// and a tool to call after the back end's own confirmation; either text can go into the chat.
import { useEffect, useRef, useState, type FormEvent } from "react";
import { call } from "../bridge/commands";
import type { McpCallResult, McpConnection, McpText } from "../bridge/records";
import { PaneHeading } from "../core/PaneHeading";
import { useAction } from "../core/lifetime";
import { parseMcpArguments } from "./mcp";
import { StatusLines } from "./StatusLines";

export interface McpAttachment {
  name: string;
  text: string;
}

export interface McpPanelProps {
  close(): void;
  attach(record: McpAttachment): void;
}

const disconnect = (connection: number) => call("mcp_disconnect", { connection }).catch(() => {});

export function McpPanel({ close, attach }: McpPanelProps) {
  const [address, setAddress] = useState("");
  const [token, setToken] = useState("");
  const [connection, setConnection] = useState<McpConnection | null>(null);
  const [uri, setUri] = useState("");
  const [resource, setResource] = useState<McpText | null>(null);
  const [tool, setTool] = useState("");
  const [argumentsText, setArgumentsText] = useState("{}");
  const [result, setResult] = useState<McpCallResult | null>(null);
  const [note, setNote] = useState("");
  const [error, setError] = useState("");
  // A read answers for its resource and a call for its tool: choosing another one meanwhile
  // drops the answer.
  const action = useAction({ owner: { connection: connection?.connection, uri, tool }, failed: setError });
  const busy = action.busy;
  // The number of the connection this panel opened last: closing the panel ends it.
  const opened = useRef<number | null>(null);

  useEffect(
    () => () => {
      if (opened.current !== null) void disconnect(opened.current);
    },
    [],
  );

  const operation = <T,>(work: () => Promise<T>, done: (value: T) => void, inputs: readonly string[]) =>
    void action.run(work, done, { start: () => setError(""), inputs });

  const connect = (event: FormEvent) => {
    event.preventDefault();
    const target = address.trim();
    if (!target) return;
    const secret = token.trim();
    const shown = action.owned([]);
    operation(
      async () => {
        const answer = await call("mcp_connect", { address: target, token: secret === "" ? null : secret });
        if (!shown()) void disconnect(answer.connection);
        return answer;
      },
      (answer) => {
        // The back end closed the previous session when it filled its slot with this one.
        opened.current = answer.connection;
        setConnection(answer);
        setUri(answer.resources[0]?.uri ?? "");
        setTool(answer.tools[0]?.name ?? "");
        setResource(null);
        setResult(null);
        setNote("");
        setArgumentsText("{}");
        setToken("");
      },
      [],
    );
  };

  const readResource = () => {
    if (!connection || !uri) return;
    operation(() => call("mcp_read", { connection: connection.connection, uri }), setResource, ["connection", "uri"]);
  };

  const callTool = () => {
    if (!connection || !tool) return;
    setNote("");
    setResult(null);
    operation(
      () => call("mcp_call", { connection: connection.connection, tool, arguments: parseMcpArguments(argumentsText) }),
      (answer) => {
        if (answer === null) setNote("Вызов отменён.");
        else setResult(answer);
      },
      ["connection", "tool"],
    );
  };

  const chosenTool = connection?.tools.find((item) => item.name === tool) ?? null;

  return (
    <aside className="inspector" aria-label="Подключения MCP">
      <div className="mcp-panel">
        <PaneHeading title="Источники MCP" closeLabel="Свернуть MCP" onClose={close} />
        <form className="tool-form" onSubmit={connect}>
          <label htmlFor="mcp-address">Адрес MCP-сервера</label>
          <input
            id="mcp-address"
            value={address}
            maxLength={2048}
            placeholder="https://example.com/mcp"
            disabled={busy}
            onChange={(event) => setAddress(event.target.value)}
          />
          <label htmlFor="mcp-token">Токен доступа, если нужен</label>
          <input
            id="mcp-token"
            type="password"
            autoComplete="off"
            value={token}
            maxLength={4096}
            disabled={busy}
            onChange={(event) => setToken(event.target.value)}
          />
          <button type="submit" className="primary" disabled={busy || !address.trim()}>
            {busy ? "Выполняется…" : "Подключить MCP"}
          </button>
          <StatusLines error={error} />
        </form>
        {connection && (
          <div className="tool-form">
            <p className="tool-note" role="status">
              Подключено · MCP {connection.protocol}
            </p>
            {connection.truncated && <p className="tool-note">Показана первая часть каталога сервера.</p>}
            {connection.resources.length > 0 ? (
              <>
                <label htmlFor="mcp-resource">Ресурс</label>
                <select
                  id="mcp-resource"
                  value={uri}
                  onChange={(event) => {
                    setUri(event.target.value);
                    setResource(null);
                  }}
                >
                  {connection.resources.map((item) => (
                    <option key={item.uri} value={item.uri}>
                      {item.name}
                    </option>
                  ))}
                </select>
                <button type="button" disabled={busy || !uri} onClick={readResource}>
                  Открыть ресурс
                </button>
              </>
            ) : (
              <p className="tool-note">На сервере нет доступных ресурсов.</p>
            )}
            {resource && (
              <>
                <pre className="mcp-excerpt" aria-label="Текст ресурса MCP">
                  {resource.text}
                </pre>
                {resource.truncated && <p className="tool-note">Показаны первые 8 000 символов.</p>}
                <button type="button" onClick={() => attach({ name: resource.name, text: resource.text })}>
                  Добавить ресурс в чат
                </button>
              </>
            )}
            {connection.tools.length > 0 && (
              <details className="mcp-tools">
                <summary>Инструменты MCP · {connection.tools.length}</summary>
                <div className="mcp-call-form">
                  <label htmlFor="mcp-tool">Инструмент</label>
                  <select
                    id="mcp-tool"
                    value={tool}
                    onChange={(event) => {
                      setTool(event.target.value);
                      setArgumentsText("{}");
                      setResult(null);
                      setNote("");
                    }}
                  >
                    {connection.tools.map((item) => (
                      <option key={item.name} value={item.name}>
                        {item.name}
                      </option>
                    ))}
                  </select>
                  {chosenTool?.description && <p className="tool-note">{chosenTool.description}</p>}
                  {chosenTool && chosenTool.input_schema != null && (
                    <details>
                      <summary>Параметры по схеме сервера</summary>
                      <pre className="mcp-excerpt">{JSON.stringify(chosenTool.input_schema, null, 2)}</pre>
                    </details>
                  )}
                  <label htmlFor="mcp-arguments">Аргументы JSON</label>
                  <textarea
                    id="mcp-arguments"
                    rows={4}
                    maxLength={4096}
                    spellCheck={false}
                    value={argumentsText}
                    onChange={(event) => setArgumentsText(event.target.value)}
                  />
                  <button type="button" disabled={busy || !tool} onClick={callTool}>
                    Проверить и вызвать
                  </button>
                  <StatusLines message={note} />
                  {result && (
                    <>
                      <StatusLines message={result.is_error ? "Инструмент вернул ошибку" : "Вызов выполнен"} />
                      <pre className="mcp-excerpt" aria-label="Результат инструмента MCP">
                        {result.text}
                      </pre>
                      {result.truncated && <p className="tool-note">Показаны первые 8 000 символов.</p>}
                      <button type="button" onClick={() => attach({ name: result.name, text: result.text })}>
                        Добавить результат в чат
                      </button>
                    </>
                  )}
                </div>
              </details>
            )}
          </div>
        )}
      </div>
    </aside>
  );
}
