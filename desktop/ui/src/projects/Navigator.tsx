// The left column: projects with their chats, the chats without a project, and the open
// project's tools and files.
import { native } from "../bridge/native";
import type { Workspace } from "../bridge/records";
import type { Panel } from "../core/layout";
import { chatTitle, type PageMessage } from "../core/message";
import type { SavedChat } from "../core/chats";
import type { ProjectEntry } from "./entries";

export interface NavigatorProps {
  shown: boolean;
  free: boolean;
  // Asking, project work running or the open file edited: the instructions and the files wait.
  occupied: boolean;
  entries: ProjectEntry[];
  project: Workspace | null;
  // The current chat (its id and messages) and the saved ones.
  chat: number;
  messages: PageMessage[];
  saved: SavedChat[];
  filter: string;
  setFilter(filter: string): void;
  openFile: string | null;
  panel: Panel | null;
  setPanel(panel: Panel | null): void;
  newChat(): void;
  openFromDialog(): void;
  openEntry(entry: ProjectEntry): void;
  newChatIn(entry: ProjectEntry): void;
  forget(entry: ProjectEntry): void;
  openChat(chat: SavedChat): void;
  openNotes(): void;
  readFile(path: string): void;
  createProject(): void;
}

interface ChatRow {
  id: number;
  title: string;
  current: boolean;
  chat: SavedChat | null;
}

function ChatList({ rows, free, open }: { rows: ChatRow[]; free: boolean; open(chat: SavedChat): void }) {
  if (rows.length === 0) return null;
  return (
    <div className="sidebar-chats">
      {rows.map((row) => (
        <button
          key={row.id}
          type="button"
          className="sidebar-chat"
          title={row.title}
          aria-current={row.current ? "page" : undefined}
          aria-label={row.current && row.title === "Новый чат" ? "Текущий пустой чат" : undefined}
          disabled={!free}
          onClick={() => row.chat && open(row.chat)}
        >
          <span aria-hidden="true">·</span> {row.title}
        </button>
      ))}
    </div>
  );
}

export function Navigator(props: NavigatorProps) {
  const { free, occupied, panel, setPanel } = props;
  const open = props.project;
  const current = (messages: PageMessage[]): ChatRow => ({
    id: props.chat,
    title: chatTitle(messages),
    current: true,
    chat: null,
  });
  const saved = (project: string) =>
    props.saved
      .filter((chat) => chat.project === project)
      .map((chat): ChatRow => ({ id: chat.id, title: chatTitle(chat.messages), current: false, chat }));
  const loose = [...(open === null && props.messages.length > 0 ? [current(props.messages)] : []), ...saved("")];
  const filter = props.filter.toLowerCase();
  const files = open ? open.files.filter((path) => path.toLowerCase().includes(filter)) : [];
  const filesDisabled = occupied || panel === "notes";

  return (
    <aside className="navigator" id="project-pane" aria-label="Проекты и чаты" hidden={!props.shown}>
      <div className="sidebar-top">
        <button type="button" className="sidebar-new" disabled={!free} onClick={props.newChat}>
          <span aria-hidden="true">＋</span> Новый чат
        </button>
      </div>
      <div className="sidebar-scroll" aria-label="Навигация по чатам">
        <div className="sidebar-heading">
          <h2>Проекты</h2>
          <button
            type="button"
            className="quiet-icon"
            aria-label="Открыть папку"
            title="Добавить папку проекта"
            disabled={!native || !free}
            onClick={props.openFromDialog}
          >
            ＋
          </button>
        </div>
        <div className="sidebar-projects">
          {props.entries.map((entry) => (
            <div key={entry.path}>
              <div className={entry.active ? "sidebar-project active" : "sidebar-project"}>
                <button
                  type="button"
                  className="sidebar-project-name"
                  title={entry.path}
                  disabled={!free}
                  onClick={() => props.openEntry(entry)}
                >
                  <span className="folder-icon" aria-hidden="true" />
                  {entry.label}
                </button>
                <button
                  type="button"
                  className="quiet-icon"
                  aria-label={`Новый чат в проекте ${entry.label}`}
                  title="Новый чат в этой папке"
                  disabled={!free}
                  onClick={() => props.newChatIn(entry)}
                >
                  ＋
                </button>
                {entry.recent && (
                  <button
                    type="button"
                    className="quiet-icon forget-project"
                    aria-label={`Убрать из недавних: ${entry.label}`}
                    disabled={!free}
                    onClick={() => props.forget(entry)}
                  >
                    ×
                  </button>
                )}
              </div>
              <ChatList
                rows={[...(entry.active ? [current(props.messages)] : []), ...saved(entry.path)]}
                free={free}
                open={props.openChat}
              />
            </div>
          ))}
        </div>
        {loose.length > 0 && (
          <>
            <h2 className="sidebar-heading">Без проекта</h2>
            <ChatList rows={loose} free={free} open={props.openChat} />
          </>
        )}
        {open && (
          <>
            <div className="project-actions">
              <button type="button" className="project-notes" disabled={occupied} onClick={props.openNotes}>
                Инструкции проекта
              </button>
              <button
                type="button"
                aria-pressed={panel === "git"}
                onClick={() => setPanel(panel === "git" ? null : "git")}
              >
                Git
              </button>
              <button
                type="button"
                aria-pressed={panel === "dependencies"}
                onClick={() => setPanel(panel === "dependencies" ? null : "dependencies")}
              >
                Зависимости
              </button>
            </div>
            <details className="project-files">
              <summary>Файлы проекта</summary>
              <input
                className="filter"
                placeholder="Фильтр файлов"
                value={props.filter}
                onChange={(event) => props.setFilter(event.target.value)}
              />
              <div className="files">
                {files.map((path) => (
                  <button
                    key={path}
                    type="button"
                    className={props.openFile === path ? "selected" : undefined}
                    title={path}
                    disabled={filesDisabled}
                    onClick={() => props.readFile(path)}
                  >
                    {path}
                  </button>
                ))}
                {files.length === 0 && <p className="empty-inline">Файлы не найдены</p>}
              </div>
            </details>
          </>
        )}
      </div>
      <div className="sidebar-bottom">
        <button type="button" disabled={!native || !free} onClick={props.createProject}>
          Создать проект
        </button>
      </div>
    </aside>
  );
}
