// The composer below the message list: the project menu, the attachment, the text field and
// the request settings, the model, voice typing and send.
import { type KeyboardEvent, type RefObject } from "react";
import { call } from "../bridge/commands";
import { errorText } from "../bridge/errors";
import { native } from "../bridge/native";
import type { Role, Starter } from "../bridge/records";
import { Disclosure } from "../core/Disclosure";
import type { DismissRules } from "../core/menus";
import type { Menus } from "../core/page";
import type { WordCardKind } from "../core/slots";
import type { Attachment, EffectiveMode, WorkMode } from "../core/message";
import type { ProjectEntry } from "../projects/entries";
import { COMMAND_HELP } from "./help";
import type { ComposerState } from "../core/groups/composer";

export interface ComposerProps {
  // The composer's own group: the text and the request settings.
  composer: ComposerState;
  free: boolean;
  asking: boolean;
  signedIn: boolean;
  attachment: Attachment | null;
  setAttachment(attachment: Attachment | null): void;
  // The open project's label, shown on the project menu.
  projectLabel: string | null;
  voiceTyping: boolean;
  showError(text: string): void;
  effective: EffectiveMode;
  sendEnabled: boolean;
  sendLabel: string;
  entries: ProjectEntry[];
  menus: Menus;
  setMenus(update: (menus: Menus) => Menus): void;
  field: RefObject<HTMLTextAreaElement | null>;
  send(): void;
  closeProject(): void;
  openEntry(entry: ProjectEntry): void;
  openFromDialog(): void;
  openWordCard(kind: WordCardKind): void;
  openStarter(kind: Starter): void;
}

const PRESS_OR_ESCAPE: DismissRules = { outsidePress: true, escape: true };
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

// Enter sends; Shift and Enter, or Enter while an input method composes (WebKit reports key
// code 229 then), does not.
export function isSendKey(event: Pick<KeyboardEvent, "key" | "shiftKey" | "nativeEvent">): boolean {
  const composing = event.nativeEvent.isComposing || event.nativeEvent.keyCode === 229;
  return event.key === "Enter" && !event.shiftKey && !composing;
}

export function Composer(props: ComposerProps) {
  const { composer, menus, setMenus, free, asking, signedIn, attachment } = props;
  const setMenu = (name: keyof Menus, open: boolean) =>
    setMenus((current) => (current[name] === open ? current : { ...current, [name]: open }));

  const chosen = composer.catalogue.find((choice) => choice.code === composer.model);
  const quote = composer.quote;
  const maxLength = props.effective === "chat" ? 40_000 : 4_000;
  const fill = (text: string) => {
    composer.setText(text);
    setMenus((current) => ({ ...current, quick: false, settings: false }));
    props.field.current?.focus();
  };
  const menuEntry = (action: () => void) => () => {
    setMenu("project", false);
    action();
  };

  return (
    <div className="compose-area">
      <div className="context-strip">
        <span className="local-context">
          <span className="laptop-icon" aria-hidden="true" />
          Этот компьютер
        </span>
        <Disclosure
          className="context-menu"
          open={menus.project}
          setOpen={(open) => setMenu("project", open)}
          rules={PRESS_OR_ESCAPE}
          summary={
            <>
              <span className="folder-icon" aria-hidden="true" />
              {props.projectLabel ?? "Выбрать проект"}
            </>
          }
        >
          <div className="context-options">
            <button type="button" disabled={!free} onClick={menuEntry(props.closeProject)}>
              Без проекта
            </button>
            {props.entries.map((entry) => (
              <button
                key={entry.path}
                type="button"
                title={entry.path}
                disabled={!free}
                onClick={menuEntry(() => props.openEntry(entry))}
              >
                {entry.label}
              </button>
            ))}
            <button type="button" disabled={!free || !native} onClick={menuEntry(props.openFromDialog)}>
              Открыть другую папку…
            </button>
          </div>
        </Disclosure>
      </div>
      <form
        className="composer"
        onSubmit={(event) => {
          event.preventDefault();
          if (props.sendEnabled) props.send();
        }}
      >
        {attachment && (
          <div className="attachment">
            <code>{attachment.label}</code>
            <button type="button" aria-label="Убрать вложение" onClick={() => props.setAttachment(null)}>
              ×
            </button>
          </div>
        )}
        <textarea
          ref={props.field}
          aria-label="Текст задачи"
          placeholder="Напишите, что нужно сделать"
          rows={2}
          maxLength={maxLength}
          value={composer.text}
          onChange={(event) => composer.setText(event.target.value)}
          onKeyDown={(event) => {
            if (!isSendKey(event)) return;
            event.preventDefault();
            if (props.sendEnabled) props.send();
          }}
        />
        <div className="composer-actions">
          <Disclosure
            className="quick-menu"
            open={menus.quick}
            setOpen={(open) => setMenu("quick", open)}
            rules={PRESS_OR_ESCAPE}
            summary="＋"
            summaryLabel="Действия и примеры"
            summaryTitle="Действия и примеры"
          >
            <div className="context-options">
              <button type="button" disabled={!native || asking} onClick={() => props.openWordCard("create")}>
                Документ Word
              </button>
              <button type="button" disabled={!native || asking} onClick={() => props.openWordCard("edit")}>
                Редактировать Word
              </button>
              <button type="button" disabled={!native || asking} onClick={() => props.openWordCard("compare")}>
                Сравнить документы Word
              </button>
              {props.voiceTyping && (
                <button type="button" disabled={asking} onClick={() => fill("Настрой быстродействие Windows")}>
                  Настройки Windows
                </button>
              )}
              <button type="button" disabled={!native || asking} onClick={() => fill("Посмотри сайт ")}>
                Посмотреть сайт
              </button>
              <button type="button" disabled={!native || !free} onClick={() => props.openStarter("django")}>
                Сайт на Django
              </button>
              <button type="button" disabled={!native || !free} onClick={() => props.openStarter("canvas")}>
                Создать игру
              </button>
            </div>
          </Disclosure>
          <Disclosure
            className="composer-settings"
            open={menus.settings}
            setOpen={(open) => setMenu("settings", open)}
            rules={ESCAPE}
            summary={
              <>
                Доступ · {MODE_SUMMARY[props.effective]}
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
                    <span className="tool-note">
                      {quote ? "Поиск сейчас недоступен" : "Проверяем доступность поиска…"}
                    </span>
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
          <div className="composer-right">
            <select
              className="model-select"
              aria-label="Модель"
              title={chosen?.title ?? "Выбор модели"}
              value={composer.model}
              disabled={asking || !signedIn || composer.catalogueState !== "ready"}
              onChange={(event) => composer.setModel(event.target.value)}
            >
              <option value="">{composer.catalogueState === "loading" ? "Загружаем…" : "Модель · авто"}</option>
              {composer.catalogue.map((choice) => (
                <option key={choice.code} value={choice.code}>
                  {choice.title}
                </option>
              ))}
            </select>
            {props.voiceTyping && (
              <button
                type="button"
                className="voice-button"
                aria-label="Диктовка Windows"
                title="Диктовка Windows · Win+H"
                disabled={asking}
                onClick={() => {
                  props.field.current?.focus();
                  call("start_voice_typing").catch((failure) => props.showError(errorText(failure)));
                }}
              >
                <span className="mic-icon" aria-hidden="true" />
              </button>
            )}
            <button
              type="submit"
              className="primary send-button"
              aria-label={props.sendLabel}
              disabled={!props.sendEnabled}
            >
              ↑
            </button>
          </div>
        </div>
      </form>
    </div>
  );
}
