// The title bar: navigator toggle, the product mark, and on the right the branch, the quota
// chip, the browser button, the tools menu and sign-in.
import { quotaChip } from "../core/groups/account";
import type { AccountState } from "../core/groups/account";
import type { Panel } from "../core/layout";
import { native } from "../bridge/native";

export interface TitlebarProps {
  account: AccountState;
  branch: string | null;
  navigator: boolean;
  toggleNavigator(): void;
  panel: Panel | null;
  openBrowser(): void;
  openSsh(): void;
  togglePanel(panel: Panel): void;
  toolsOpen: boolean;
  setToolsOpen(open: boolean): void;
  updateBusy: boolean;
  checkUpdate(): void;
  asking: boolean;
  undo?: { count: number; disabled: boolean; run(): void };
}

const toolEntries: [string, Panel][] = [
  ["Терминал", "terminal"],
  ["Указатель", "pointer"],
  ["Сравнение", "diff"],
  ["Источники MCP", "mcp"],
];

export function Titlebar(props: TitlebarProps) {
  const { account } = props;
  const chip = quotaChip(account.account);
  const signedIn = account.account !== null;
  return (
    <header className="titlebar">
      <div className="brand">
        <button
          type="button"
          className="toolbar-icon"
          aria-label="Панель проекта"
          aria-controls="project-pane"
          aria-expanded={props.navigator}
          onClick={props.toggleNavigator}
        >
          ◫
        </button>
        <span className="app-mark" aria-hidden="true">
          O
        </span>
        <strong>Orvane Veltra</strong>
      </div>
      <div className="toolbar-actions">
        {props.branch && (
          <span className="branch" title={props.branch}>
            {props.branch}
          </span>
        )}
        {chip && (
          <span
            className={chip.reached ? "quota quota-reached" : "quota"}
            aria-label="Суточный лимит запросов"
            title="Предел запросов к модели. Счётчик обновляется в 00:00 UTC."
          >
            {chip.text}
          </span>
        )}
        {props.undo && props.undo.count > 0 && (
          <button type="button" disabled={props.undo.disabled} onClick={props.undo.run}>
            Отменить правку
          </button>
        )}
        <button type="button" aria-pressed={props.panel === "connections"} onClick={props.openBrowser}>
          Браузер
        </button>
        <details
          className="tools-menu"
          open={props.toolsOpen}
          onToggle={(event) => props.setToolsOpen(event.currentTarget.open)}
        >
          <summary>Инструменты</summary>
          <div className="tools-dropdown">
            {toolEntries.map(([label, panel]) => (
              <button type="button" key={panel} onClick={() => props.togglePanel(panel)}>
                {label}
              </button>
            ))}
            <button type="button" onClick={props.openSsh}>
              SSH
            </button>
            <button type="button" disabled={!native || props.updateBusy} onClick={props.checkUpdate}>
              Проверить обновления
            </button>
            {signedIn && (
              <button type="button" disabled={props.asking || account.busy} onClick={account.signOut}>
                Выйти
              </button>
            )}
          </div>
        </details>
        {!signedIn && (
          <button
            type="button"
            className="primary"
            disabled={!native || account.busy || account.pending !== null}
            onClick={account.signIn}
          >
            {account.busy ? "Подключаем…" : "Войти"}
          </button>
        )}
      </div>
    </header>
  );
}
