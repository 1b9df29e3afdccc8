// The left column: projects with their chats, the chats without a project, and the open
// project's tools and files.
import { native } from "../bridge/native";
import type { SavedChat } from "../core/chats";
import { useChatsGroup, useConversationGroup, useProjectGroup } from "../core/groups/context";
import type { Panel } from "../core/layout";
import { chatTitle, type PageMessage } from "../core/message";
import { projectEntries } from "./entries";
import type { NavigationActions } from "./navigation";

// The projects, the chats and the open file come from their groups.
export interface NavigatorProps {
  shown: boolean;
  // Nothing runs that navigation would disturb.
  free: boolean;
  panel: Panel | null;
  setPanel(panel: Panel | null): void;
  actions: NavigationActions;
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

export function Navigator({ shown, free, panel, setPanel, actions }: NavigatorProps) {
  const project = useProjectGroup();
  const chats = useChatsGroup();
  const { messages, asking } = useConversationGroup();
  const open = project.project;
  // Asking, project work running or the open file edited: the instructions and the files wait.
  const occupied = asking || project.busy || project.fileEdited;
  const current = (messages: PageMessage[]): ChatRow => ({
    id: chats.currentId,
    title: chatTitle(messages),
    current: true,
    chat: null,
  });
  const saved = (path: string) =>
    chats.saved
      .filter((chat) => chat.project === path)
      .map((chat): ChatRow => ({ id: chat.id, title: chatTitle(chat.messages), current: false, chat }));
  const loose = [...(open === null && messages.length > 0 ? [current(messages)] : []), ...saved("")];
  const filter = project.filter.toLowerCase();
  const files = open ? open.files.filter((path) => path.toLowerCase().includes(filter)) : [];
  const filesDisabled = occupied || panel === "notes";
  const openFile = project.openFile?.path ?? null;

  return (
    <aside className="navigator" id="project-pane" aria-label="Проекты и чаты" hidden={!shown}>
      <div className="sidebar-top">
        <button type="button" className="sidebar-new" disabled={!free} onClick={actions.newChat}>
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
            onClick={actions.openFromDialog}
          >
            ＋
          </button>
        </div>
        <div className="sidebar-projects">
          {projectEntries(project.recent, open).map((entry) => (
            <div key={entry.path}>
              <div className={entry.active ? "sidebar-project active" : "sidebar-project"}>
                <button
                  type="button"
                  className="sidebar-project-name"
                  title={entry.path}
                  disabled={!free}
                  onClick={() => actions.openEntry(entry)}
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
                  onClick={() => actions.newChatIn(entry)}
                >
                  ＋
                </button>
                {entry.recent && (
                  <button
                    type="button"
                    className="quiet-icon forget-project"
                    aria-label={`Убрать из недавних: ${entry.label}`}
                    disabled={!free}
                    onClick={() => actions.forget(entry)}
                  >
                    ×
                  </button>
                )}
              </div>
              <ChatList
                rows={[...(entry.active ? [current(messages)] : []), ...saved(entry.path)]}
                free={free}
                open={actions.openChat}
              />
            </div>
          ))}
        </div>
        {loose.length > 0 && (
          <>
            <h2 className="sidebar-heading">Без проекта</h2>
            <ChatList rows={loose} free={free} open={actions.openChat} />
          </>
        )}
        {open && (
          <>
            <div className="project-actions">
              <button type="button" className="project-notes" disabled={occupied} onClick={actions.openNotes}>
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
                value={project.filter}
                onChange={(event) => project.setFilter(event.target.value)}
              />
              <div className="files">
                {files.map((path) => (
                  <button
                    key={path}
                    type="button"
                    className={openFile === path ? "selected" : undefined}
                    title={path}
                    disabled={filesDisabled}
                    onClick={() => actions.readFile(path)}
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
        <button type="button" disabled={!native || !free} onClick={actions.createProject}>
          Создать проект
        </button>
      </div>
    </aside>
  );
}
