// The middle column: the chat's heading, its messages with the cards and panels that stand
// between them, and the composer below.
import { useEffect, useRef, type ReactNode } from "react";
import { SourceList, StarterCard, WordCard } from "../cards";
import { TerminalSlot } from "../panels";
import type { PageServices, StarterChoice, WordCardView } from "../core/slots";
import { useConversationGroup, useProjectGroup, useTaskGroup } from "../core/groups/context";
import { MessageItem, type MessageActions } from "./MessageItem";
import { chatTitle, messageKey } from "../core/message";
import { StreamedText } from "./StreamedText";

// The messages, the streamed answer, the project and the task come from their groups.
export interface ConversationProps {
  // A chat request with web search on: the wait reads "Ищем источники…".
  searching: boolean;
  free: boolean;
  // Shows or hides the task panel, closing the side panel.
  toggleTaskPanel(): void;
  terminalShown: boolean;
  starter: StarterChoice | null;
  setStarter(choice: StarterChoice | null): void;
  word: WordCardView | null;
  setWord(view: WordCardView | null): void;
  services: PageServices;
  actions: MessageActions;
  fork(): void;
  stopTask(): void;
  taskPanel: ReactNode;
  composer: ReactNode;
}

export function Conversation(props: ConversationProps) {
  const { starter, word, terminalShown, services, actions } = props;
  const { messages, streamed, liveSources, asking } = useConversationGroup();
  const task = useTaskGroup();
  const { project, busy: projectBusy } = useProjectGroup();
  const title = chatTitle(messages);
  const end = useRef<HTMLDivElement>(null);
  const welcome = messages.length === 0 && !starter && !word;

  useEffect(() => {
    end.current?.scrollIntoView({ block: "end" });
  }, [messages, streamed, task.progress, starter, word, terminalShown]);

  const progress = task.running ? task.progress : streamed ? null : props.searching ? "Ищем источники…" : "Ждём ответ…";

  return (
    <section className="conversation" aria-label="Чат">
      <div className="pane-heading">
        <h2 title={title}>{messages.length > 0 ? title : (project?.label ?? "Чат")}</h2>
        <div className="conversation-controls">
          {(task.snapshot || task.running) && (
            <button type="button" aria-pressed={task.panelShown} onClick={props.toggleTaskPanel}>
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
            asking={asking}
            projectBusy={projectBusy}
            native={services.native}
            actions={actions}
            services={services}
          />
        ))}
        {liveSources && <SourceList sources={liveSources} open={actions.openSource} />}
        {asking && (
          <article className={task.running ? "message assistant progress-message" : "message assistant"}>
            {progress ?? <StreamedText text={streamed} />}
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
        {starter && <StarterCard choice={starter} setChoice={props.setStarter} services={services} />}
        {word && <WordCard key={word.generation} view={word} close={() => props.setWord(null)} services={services} />}
        {project && task.panelShown && props.taskPanel}
        {project && !task.panelShown && (task.snapshot?.files.length ?? 0) > 0 && (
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
