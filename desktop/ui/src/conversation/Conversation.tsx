// The middle column: the chat's heading, its messages with the cards and panels that stand
// between them, and the composer below.
import { useEffect, useRef, type ReactNode } from "react";
import { SourceList, StarterCard, WordCard } from "../cards";
import { TerminalSlot } from "../panels";
import type { Page } from "../app/page";
import type { PageServices } from "../app/slots";
import { MessageItem, type MessageActions } from "./MessageItem";
import { chatTitle, messageKey, type EffectiveMode } from "./message";
import { StreamedText } from "./StreamedText";

export interface ConversationProps {
  page: Page;
  free: boolean;
  effective: EffectiveMode;
  services: PageServices;
  actions: MessageActions;
  fork(): void;
  stopTask(): void;
  taskPanel: ReactNode;
  composer: ReactNode;
}

export function Conversation(props: ConversationProps) {
  const { page, services, actions } = props;
  const { conversation: c, task, project } = page;
  const messages = c.messages;
  const title = chatTitle(messages);
  const end = useRef<HTMLDivElement>(null);
  const terminalShown = page.panel === "terminal";
  const welcome = messages.length === 0 && !page.starter && !page.word;

  useEffect(() => {
    end.current?.scrollIntoView({ block: "end" });
  }, [messages, c.streamed, task.progress, page.starter, page.word, terminalShown]);

  const progress = task.running
    ? task.progress
    : c.streamed
      ? null
      : page.composer.webSearch && props.effective === "chat"
        ? "Ищем источники…"
        : "Ждём ответ…";

  return (
    <section className="conversation" aria-label="Чат">
      <div className="pane-heading">
        <h2 title={title}>{messages.length > 0 ? title : (project.project?.label ?? "Чат")}</h2>
        <div className="conversation-controls">
          {(task.snapshot || task.running) && (
            <button
              type="button"
              aria-pressed={task.panelShown}
              onClick={() => {
                page.setPanel(null);
                task.setPanelShown(!task.panelShown);
              }}
            >
              Последняя задача
            </button>
          )}
          {messages.length > 0 && (
            <button type="button" disabled={!props.free} onClick={props.fork}>
              Разветвить чат
            </button>
          )}
        </div>
      </div>
      <div className={welcome ? "messages welcome-only" : "messages"} aria-live="polite">
        {welcome && (
          <div className="welcome">
            <div className="welcome-mark" aria-hidden="true">
              <span />
              <span />
              <span />
            </div>
            <h1>Что сделаем?</h1>
          </div>
        )}
        {messages.map((message) => (
          <MessageItem
            key={messageKey(message)}
            message={message}
            asking={c.asking}
            projectBusy={project.busy}
            native={services.native}
            actions={actions}
            services={services}
          />
        ))}
        {c.liveSources && <SourceList sources={c.liveSources} open={actions.openSource} />}
        {c.asking && (
          <article className={task.running ? "message assistant progress-message" : "message assistant"}>
            {progress ?? <StreamedText text={c.streamed} />}
            {task.running && (
              <button
                type="button"
                disabled={task.stopping || task.progress === "Открываем задачу…"}
                onClick={props.stopTask}
              >
                {task.stopping ? "Останавливаем…" : "Остановить"}
              </button>
            )}
          </article>
        )}
        {page.starter && <StarterCard choice={page.starter} setChoice={page.setStarter} services={services} />}
        {page.word && (
          <WordCard key={page.word.generation} view={page.word} close={() => page.setWord(null)} services={services} />
        )}
        {project.project && task.panelShown && props.taskPanel}
        {project.project && !task.panelShown && (task.snapshot?.files.length ?? 0) > 0 && (
          <div className="review-callout">
            <span>Файлов с правками · {task.snapshot!.files.length}</span>
            <button type="button" onClick={() => task.setPanelShown(true)}>
              Посмотреть правки
            </button>
          </div>
        )}
        <TerminalSlot shown={terminalShown} services={services} />
        <div ref={end} />
      </div>
      {props.composer}
    </section>
  );
}
