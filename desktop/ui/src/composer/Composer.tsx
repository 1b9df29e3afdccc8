// The composer below the message list: the project menu, the attachment, the text field and
// the request settings, the model, voice typing and send. The text, the settings, the
// attachment and what it may do come from their groups.
import { type KeyboardEvent, type RefObject } from "react";
import { call } from "../bridge/commands";
import { errorText } from "../bridge/errors";
import type { Starter } from "../bridge/records";
import {
  useAccountGroup,
  useCapabilitiesGroup,
  useComposerGroup,
  useConversationGroup,
  useNoticesGroup,
} from "../core/groups/context";
import type { Menus } from "../core/page";
import type { WordCardKind } from "../core/slots";
import type { NavigationActions } from "../projects/navigation";
import { ProjectMenu, QuickMenu } from "./ComposerMenus";
import { RequestSettings } from "./RequestSettings";
import type { SendButton } from "./send";

export interface ComposerActions extends Pick<NavigationActions, "closeProject" | "openEntry" | "openFromDialog"> {
  send(): void;
  openWordCard(kind: WordCardKind): void;
  openStarter(kind: Starter): void;
}

export interface ComposerProps {
  free: boolean;
  // Whether a send may go now, the button's text and the mode the request would take.
  send: SendButton;
  menus: Menus;
  setMenus(update: (menus: Menus) => Menus): void;
  field: RefObject<HTMLTextAreaElement | null>;
  actions: ComposerActions;
}

// Enter sends; Shift and Enter, or Enter while an input method composes (WebKit reports key
// code 229 then), does not.
export function isSendKey(event: Pick<KeyboardEvent, "key" | "shiftKey" | "nativeEvent">): boolean {
  const composing = event.nativeEvent.isComposing || event.nativeEvent.keyCode === 229;
  return event.key === "Enter" && !event.shiftKey && !composing;
}

export function Composer({ free, send, menus, setMenus, field, actions }: ComposerProps) {
  const composer = useComposerGroup();
  const { asking, attachment, setAttachment } = useConversationGroup();
  const signedIn = useAccountGroup().account !== null;
  const { voiceTyping } = useCapabilitiesGroup();
  const { setError } = useNoticesGroup();
  const setMenu = (name: keyof Menus, open: boolean) =>
    setMenus((current) => (current[name] === open ? current : { ...current, [name]: open }));

  const chosen = composer.catalogue.find((choice) => choice.code === composer.model);
  const maxLength = send.effective === "chat" ? 40_000 : 4_000;
  const fill = (text: string) => {
    composer.setText(text);
    setMenus((current) => ({ ...current, quick: false, settings: false }));
    field.current?.focus();
  };

  return (
    <div className="compose-area">
      <div className="context-strip">
        <span className="local-context">
          <span className="laptop-icon" aria-hidden="true" />
          Этот компьютер
        </span>
        <ProjectMenu menus={menus} setMenu={setMenu} free={free} actions={actions} />
      </div>
      <form
        className="composer"
        onSubmit={(event) => {
          event.preventDefault();
          if (send.enabled) actions.send();
        }}
      >
        {attachment && (
          <div className="attachment">
            <code>{attachment.label}</code>
            <button type="button" aria-label="Убрать вложение" onClick={() => setAttachment(null)}>
              ×
            </button>
          </div>
        )}
        <textarea
          ref={field}
          aria-label="Текст задачи"
          placeholder="Напишите, что нужно сделать"
          rows={2}
          maxLength={maxLength}
          value={composer.text}
          onChange={(event) => composer.setText(event.target.value)}
          onKeyDown={(event) => {
            if (!isSendKey(event)) return;
            event.preventDefault();
            if (send.enabled) actions.send();
          }}
        />
        <div className="composer-actions">
          <QuickMenu
            menus={menus}
            setMenu={setMenu}
            free={free}
            fill={fill}
            openWordCard={actions.openWordCard}
            openStarter={actions.openStarter}
          />
          <RequestSettings menus={menus} setMenu={setMenu} effective={send.effective} fill={fill} />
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
            {voiceTyping && (
              <button
                type="button"
                className="voice-button"
                aria-label="Диктовка Windows"
                title="Диктовка Windows · Win+H"
                disabled={asking}
                onClick={() => {
                  field.current?.focus();
                  call("start_voice_typing").catch((failure) => setError(errorText(failure)));
                }}
              >
                <span className="mic-icon" aria-hidden="true" />
              </button>
            )}
            <button type="submit" className="primary send-button" aria-label={send.label} disabled={!send.enabled}>
              ↑
            </button>
          </div>
        </div>
      </form>
    </div>
  );
}
