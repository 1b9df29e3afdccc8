// The request settings: web search, the work mode, the model's role, and the commands with
// their examples.
import type { Role } from "../bridge/records";
import { Disclosure } from "../core/Disclosure";
import { useAccountGroup, useComposerGroup, useConversationGroup } from "../core/groups/context";
import type { DismissRules } from "../core/menus";
import type { EffectiveMode, WorkMode } from "../core/message";
import type { MenuSlots } from "./ComposerMenus";
import { COMMAND_HELP } from "./help";

const ESCAPE: DismissRules = { escape: true };

const MODE_SUMMARY: Record<EffectiveMode, string> = {
  workspace_write: "Правки проекта",
  read_only: "Чтение проекта",
  chat: "Чат",
};

const ROLES: [Role, string, string][] = [
  ["architect", "Архитектура", "Разобрать структуру проекта"],
  ["coder", "Код", "Проверить или изменить код"],
  ["fast", "Быстро", "Ответить на короткий вопрос"],
];

export interface RequestSettingsProps extends MenuSlots {
  // The mode the request would take now.
  effective: EffectiveMode;
  // Puts an example into the field.
  fill(text: string): void;
}

export function RequestSettings({ menus, setMenu, effective, fill }: RequestSettingsProps) {
  const composer = useComposerGroup();
  const { asking } = useConversationGroup();
  const signedIn = useAccountGroup().account !== null;
  const chosen = composer.catalogue.find((choice) => choice.code === composer.model);
  const quote = composer.quote;
  return (
    <Disclosure
      className="composer-settings"
      open={menus.settings}
      setOpen={(open) => setMenu("settings", open)}
      rules={ESCAPE}
      summary={
        <>
          Доступ · {MODE_SUMMARY[effective]}
          {composer.webSearch ? " · поиск" : ""}
        </>
      }
      summaryLabel="Настройки запроса"
      summaryTitle="Режим доступа и настройки запроса"
    >
      <div className="composer-options">
        {signedIn && (composer.workMode === "auto" || composer.workMode === "chat") && (
          <div className="search-settings">
            <label>
              <input
                type="checkbox"
                checked={composer.webSearch}
                disabled={asking || (!composer.webSearch && !quote?.search_available)}
                onChange={(event) => composer.setWebSearch(event.target.checked)}
              />
              Поиск в интернете
            </label>
            {composer.webSearch && !quote?.web_search && (
              <span className="tool-note">{quote ? "Поиск сейчас недоступен" : "Проверяем доступность поиска…"}</span>
            )}
          </div>
        )}
        {chosen?.vendor_note && <p className="tool-note">{chosen.vendor_note}</p>}
        {composer.catalogueState === "failed" && (
          <p className="tool-note">
            Список моделей недоступен.{" "}
            <button type="button" disabled={asking} onClick={composer.reloadCatalogue}>
              Загрузить снова
            </button>
          </p>
        )}
        <label>
          Режим работы
          <select
            value={composer.workMode}
            disabled={asking}
            onChange={(event) => composer.setWorkMode(event.target.value as WorkMode)}
          >
            <option value="auto">Автоматически</option>
            <option value="chat">Чат</option>
            <option value="read_only">Чтение файлов</option>
            <option value="workspace_write">Подготовка правок</option>
          </select>
        </label>
        <p className="tool-note">Агент работает с выбранной папкой. Правки сохраняются после проверки в чате.</p>
        <label>
          Роль модели
          <select
            value={composer.role}
            disabled={asking || composer.model !== ""}
            onChange={(event) => composer.setRole(event.target.value as Role)}
          >
            {ROLES.map(([role, label, tip]) => (
              <option key={role} value={role} title={tip}>
                {label}
              </option>
            ))}
          </select>
        </label>
        <details
          className="chat-help"
          open={menus.help}
          onToggle={(event) => setMenu("help", event.currentTarget.open)}
        >
          <summary>Команды и примеры</summary>
          <ul>
            {COMMAND_HELP.map(([command, example, label]) => (
              <li key={command}>
                <button type="button" disabled={asking} onClick={() => fill(example)}>
                  <code>{command}</code> {label}
                </button>
              </li>
            ))}
          </ul>
        </details>
      </div>
    </Disclosure>
  );
}
