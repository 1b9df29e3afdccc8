// The tool panels: the side panel views by panel, each keyed by the open project where it
// keeps project state, the terminal panel at the end of the message list, and the confirmed
// click on a local page. What a panel attaches becomes the next request's context here.
import { call } from "../bridge/commands";
import { cut_text } from "../bridge/cut_text";
import { errorText } from "../bridge/errors";
import type { PageServices, PanelViews, TerminalSlotProps } from "../core/slots";
import { pageAttachment, type Attachment } from "../core/message";
import { ConnectionsPanel } from "./ConnectionsPanel";
import { DependenciesPanel } from "./DependenciesPanel";
import { GitPanel } from "./GitPanel";
import { McpPanel } from "./McpPanel";
import { PointerPanel } from "./PointerPanel";
import { TerminalPanel } from "./TerminalPanel";

// The diff that goes into the chat is cut to this many UTF-16 units, never inside a pair.
const GIT_ATTACH_LIMIT = 12_000;

// Attached for a chat question: the panel makes way for the conversation.
function attachForChat(services: PageServices, attachment: Attachment) {
  services.attach(attachment);
  services.setWorkMode("chat");
  services.closePanel();
}

export function panelViews(services: PageServices): PanelViews {
  const { project } = services;
  const key = project?.path ?? "";
  const views: PanelViews = {
    mcp: (
      <McpPanel
        close={services.closePanel}
        attach={({ name, text }) => attachForChat(services, { label: name, text, kind: "mcp" })}
      />
    ),
    connections: (
      <ConnectionsPanel
        key={key}
        target={services.connection}
        setTarget={services.setConnection}
        close={services.closePanel}
        attach={(excerpt) => services.attach(pageAttachment(excerpt))}
        project={project && { path: project.path, files: project.files }}
      />
    ),
    pointer: (
      <PointerPanel
        native={services.native}
        close={services.closePanel}
        point={services.pointer}
        setPoint={services.setPointer}
      />
    ),
  };
  if (project) {
    views.git = (
      <GitPanel
        key={key}
        project={project.path}
        close={services.closePanel}
        openWorktree={async (path) => services.openProjectFolder(path)}
        attach={(diff) =>
          attachForChat(services, { label: "Изменения Git", text: cut_text(diff, GIT_ATTACH_LIMIT), kind: "git" })
        }
      />
    );
    views.dependencies = (
      <DependenciesPanel
        key={key}
        project={project.path}
        native={services.native}
        files={project.files}
        close={services.closePanel}
      />
    );
  }
  return views;
}

export function TerminalSlot({ shown, services }: TerminalSlotProps) {
  return (
    <TerminalPanel
      key={services.project?.path ?? ""}
      visible={shown}
      native={services.native}
      folder={services.project?.label ?? null}
      command={services.terminalCommand}
      setCommand={services.setTerminalCommand}
      close={services.closePanel}
      attach={(text) => services.attach({ label: "Вывод терминала", text, kind: "terminal" })}
    />
  );
}

// "Подтвердить щелчок": the pending click on a local page is taken, the starter card, the task
// panel and the side panel make way for the browser window, and the back end clicks; the
// browser status tells the outcome while the chat that asked still shows.
export function confirmClick(services: PageServices): void {
  const { notices } = services;
  const pending = notices.confirmation;
  notices.setConfirmation(null);
  if (!pending) return;
  notices.setBrowserStatus("");
  services.closeStarterAndTask();
  services.closePanel();
  const chat = services.chat;
  call("browser_click", { address: pending.address, label: pending.label }).then(
    () => {
      if (services.chat === chat) notices.setBrowserStatus(`Нажата кнопка «${pending.label}» на локальной странице.`);
    },
    (failure) => services.showError(errorText(failure)),
  );
}
